// The translation of Win32 errors to environment results, pinned case by case: every error a
// table names and one it does not, for every kind of failing call.
#include <gtest/gtest.h>

#include "../opeerrors.h"

namespace {

using ope::Failure;

constexpr DWORD OTHER = ERROR_GEN_FAILURE;  // named by no table
constexpr DWORD NOMEM = ERROR_NOT_ENOUGH_MEMORY;
constexpr DWORD OOM = ERROR_OUTOFMEMORY;

struct Case {
  Failure failure;
  DWORD error;
  std::uint16_t code;
};

const Case cases[] = {
    {Failure::CREATE, NOMEM, 2},
    {Failure::CREATE, OOM, 2},
    {Failure::CREATE, ERROR_INVALID_PARAMETER, 15},
    {Failure::CREATE, ERROR_INVALID_NAME, 1},
    {Failure::CREATE, ERROR_ALREADY_EXISTS, 0x7FFF},
    {Failure::CREATE, OTHER, 0x7FFF},

    {Failure::MAILSLOT, ERROR_ALREADY_EXISTS, 7},
    {Failure::MAILSLOT, NOMEM, 2},
    {Failure::MAILSLOT, OOM, 2},
    {Failure::MAILSLOT, ERROR_INVALID_PARAMETER, 15},
    {Failure::MAILSLOT, ERROR_INVALID_NAME, 1},
    {Failure::MAILSLOT, ERROR_FILE_NOT_FOUND, 0x7FFF},
    {Failure::MAILSLOT, OTHER, 0x7FFF},

    {Failure::MAPPING_CREATE, NOMEM, 2},
    {Failure::MAPPING_CREATE, OOM, 2},
    {Failure::MAPPING_CREATE, ERROR_INVALID_PARAMETER, 15},
    {Failure::MAPPING_CREATE, ERROR_INVALID_NAME, 15},
    {Failure::MAPPING_CREATE, ERROR_ALREADY_EXISTS, 7},
    {Failure::MAPPING_CREATE, OTHER, 0x7FFF},

    {Failure::POOL_MAPPING, NOMEM, 2},
    {Failure::POOL_MAPPING, OOM, 2},
    {Failure::POOL_MAPPING, ERROR_INVALID_PARAMETER, 0x7FFF},
    {Failure::POOL_MAPPING, OTHER, 0x7FFF},

    {Failure::POOL_OPEN, ERROR_FILE_NOT_FOUND, 6},
    {Failure::POOL_OPEN, NOMEM, 2},
    {Failure::POOL_OPEN, OOM, 2},
    {Failure::POOL_OPEN, ERROR_INVALID_PARAMETER, 15},
    {Failure::POOL_OPEN, ERROR_INVALID_NAME, 1},
    {Failure::POOL_OPEN, OTHER, 0x7FFF},

    {Failure::POOL_VIEW, NOMEM, 2},
    {Failure::POOL_VIEW, OOM, 2},
    {Failure::POOL_VIEW, ERROR_INVALID_PARAMETER, 15},
    {Failure::POOL_VIEW, ERROR_ACCESS_DENIED, 0x7FFF},
    {Failure::POOL_VIEW, OTHER, 0x7FFF},

    {Failure::POOL_UNMAP, ERROR_ACCESS_DENIED, 36},
    {Failure::POOL_UNMAP, ERROR_INVALID_ADDRESS, 16},
    {Failure::POOL_UNMAP, OTHER, 0x7FFF},

    {Failure::OPEN, ERROR_FILE_NOT_FOUND, 6},
    {Failure::OPEN, ERROR_INVALID_NAME, 6},
    {Failure::OPEN, ERROR_SEM_NOT_FOUND, 6},
    {Failure::OPEN, ERROR_INVALID_HANDLE, 15},
    {Failure::OPEN, ERROR_INVALID_PARAMETER, 15},
    {Failure::OPEN, NOMEM, 2},
    {Failure::OPEN, OOM, 2},
    {Failure::OPEN, OTHER, 0x7FFF},

    {Failure::HANDLE, ERROR_INVALID_HANDLE, 15},
    {Failure::HANDLE, ERROR_INVALID_PARAMETER, 0x7FFF},
    {Failure::HANDLE, OTHER, 0x7FFF},

    {Failure::WAIT, NOMEM, 2},
    {Failure::WAIT, OOM, 2},
    {Failure::WAIT, ERROR_INVALID_HANDLE, 15},
    {Failure::WAIT, OTHER, 0x7FFF},

    {Failure::POST, ERROR_TOO_MANY_POSTS, 2},
    {Failure::POST, ERROR_INVALID_HANDLE, 15},
    {Failure::POST, NOMEM, 0x7FFF},
    {Failure::POST, OTHER, 0x7FFF},

    {Failure::QUERY, ERROR_INVALID_HANDLE, 15},
    {Failure::QUERY, ERROR_INVALID_PARAMETER, 15},
    {Failure::QUERY, OTHER, 0x7FFF},

    {Failure::RELEASE, ERROR_INVALID_HANDLE, 15},
    {Failure::RELEASE, ERROR_NOT_OWNER, 15},
    {Failure::RELEASE, OTHER, 0x7FFF},

    {Failure::MEMORY_NAME, ERROR_INVALID_NAME, 15},
    {Failure::MEMORY_NAME, ERROR_INVALID_PARAMETER, 15},
    {Failure::MEMORY_NAME, OTHER, 0x7FFF},

    // The one table whose fallback is not 0x7FFF.
    {Failure::ATTACH_NAME, ERROR_INVALID_NAME, 6},
    {Failure::ATTACH_NAME, ERROR_INVALID_PARAMETER, 15},
    {Failure::ATTACH_NAME, OTHER, 15},

    {Failure::ATTACH_OPEN, ERROR_FILE_NOT_FOUND, 6},
    {Failure::ATTACH_OPEN, ERROR_INVALID_NAME, 6},
    {Failure::ATTACH_OPEN, NOMEM, 2},
    {Failure::ATTACH_OPEN, OOM, 2},
    {Failure::ATTACH_OPEN, ERROR_INVALID_PARAMETER, 15},
    {Failure::ATTACH_OPEN, OTHER, 0x7FFF},

    {Failure::GIVE, ERROR_ACCESS_DENIED, 16},
    {Failure::GIVE, ERROR_INVALID_HANDLE, 16},
    {Failure::GIVE, ERROR_INVALID_ADDRESS, 16},
    {Failure::GIVE, NOMEM, 2},
    {Failure::GIVE, OOM, 2},
    {Failure::GIVE, ERROR_INVALID_PARAMETER, 15},
    {Failure::GIVE, OTHER, 0x7FFF},

    {Failure::UNMAP, ERROR_ACCESS_DENIED, 36},
    {Failure::UNMAP, ERROR_INVALID_ADDRESS, 36},
    {Failure::UNMAP, OTHER, 0x7FFF},

    {Failure::OWNER_OPEN, ERROR_FILE_NOT_FOUND, 15},
    {Failure::OWNER_OPEN, ERROR_INVALID_PARAMETER, 15},
    {Failure::OWNER_OPEN, ERROR_INVALID_NAME, 15},
    {Failure::OWNER_OPEN, NOMEM, 2},
    {Failure::OWNER_OPEN, OOM, 2},
    {Failure::OWNER_OPEN, OTHER, 0x7FFF},

    {Failure::TRANSFER, ERROR_INVALID_HANDLE, 15},
    {Failure::TRANSFER, NOMEM, 2},
    {Failure::TRANSFER, OOM, 2},
    {Failure::TRANSFER, ERROR_INVALID_USER_BUFFER, 2},
    {Failure::TRANSFER, OTHER, 0x7FFF},

    {Failure::READ_TIMEOUT, ERROR_INVALID_HANDLE, 15},
    {Failure::READ_TIMEOUT, OTHER, 0x7FFF},

    {Failure::KILL, 13, 14},
    {Failure::KILL, ERROR_ACCESS_DENIED, 0x7FFF},
    {Failure::KILL, OTHER, 0x7FFF},
};

TEST(ErrorTranslation, EveryTableGivesItsCodeAndKeepsTheErrorAsDetail) {
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.failure)) + ", error " + std::to_string(c.error));
    const _opeRet rc = ope::translate(c.failure, c.error);
    EXPECT_EQ(c.code, rc.code);
    EXPECT_EQ(c.error & 0xFFFF, rc.detail);
  }
}

TEST(ErrorTranslation, ProgramStartSortsLoaderErrors) {
  for (DWORD error :
       {1u, 2u, 3u, 5u, 10u, 11u, 13u, 26u, 32u, 33u, 108u, 127u, 182u, 190u, 191u, 192u, 193u, 195u, 196u}) {
    EXPECT_EQ(OPE_NOT_STARTABLE, ope::translate(Failure::START, error).code) << error;
  }
  for (DWORD error : {4u, 8u, 36u, 89u})
    EXPECT_EQ(OPE_NO_RESOURCES, ope::translate(Failure::START, error).code) << error;
  for (DWORD error : {0u, 6u, 31u, 87u, 0x10005u}) {
    const _opeRet rc = ope::translate(Failure::START, error);
    EXPECT_EQ(OPE_SYSTEM_FAILURE, rc.code) << error;
    EXPECT_EQ(error & 0xFFFF, rc.detail);
  }
}

}  // namespace
