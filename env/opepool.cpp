// Back end of PiAbPool: a shared heap of 16-byte units inside one named mapping, changed under
// the pool lock. Every walk of the block chain is bounded by the pool's unit count and checks
// each header it reaches, so a damaged chain is reported instead of followed.
#include "opeback.h"
#include "piabpool.h"

namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

struct Header {
  std::uint32_t magic;
  std::uint32_t units;
  std::uint32_t next;
  std::uint32_t prev;
};

// The chain inside one view of unitCount units.
class Chain {
 public:
  Chain(void* base, std::uint32_t unitCount) : base_(static_cast<unsigned char*>(base)), count_(unitCount) {}

  Header get(std::uint32_t i) const {
    const std::size_t at = std::size_t{i} * OPE_POOL_UNIT;
    return Header{getLe32(base_, at), getLe32(base_, at + 4), getLe32(base_, at + 8), getLe32(base_, at + 12)};
  }

  void put(std::uint32_t i, const Header& h) {
    const std::size_t at = std::size_t{i} * OPE_POOL_UNIT;
    putLe32(base_, at, h.magic);
    putLe32(base_, at + 4, h.units);
    putLe32(base_, at + 8, h.next);
    putLe32(base_, at + 12, h.prev);
  }

  void setPrev(std::uint32_t i, std::uint32_t prev) { putLe32(base_, std::size_t{i} * OPE_POOL_UNIT + 12, prev); }

  // A header that a walk may trust: inside the pool, a known magic, a length that stays inside
  // the pool, and a successor that is the block right after it.
  bool sound(std::uint32_t i, const Header& h) const {
    if (i >= count_) return false;
    if (h.magic != OPE_POOL_FREE && h.magic != OPE_POOL_USED) return false;
    if (h.units == 0 || h.units > count_ - i) return false;
    return h.next == OPE_POOL_NONE || (h.next == i + h.units && h.next < count_);
  }

  std::uint32_t count() const { return count_; }

 private:
  unsigned char* base_;
  std::uint32_t count_;
};

const std::uint32_t damagedChain = ERROR_INVALID_DATA;

// Waits for the pool lock; an abandoned lock is released again and counts as a failed wait.
bool takeLock(HANDLE lock, _opeRet& rc) {
  const DWORD waited = WaitForSingleObject(lock, INFINITE);
  if (waited == WAIT_OBJECT_0) return true;
  if (waited == WAIT_ABANDONED) {
    ReleaseMutex(lock);
    rc = ope::result(OPE_SYSTEM_FAILURE, waited);
  } else {
    rc = ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  }
  return false;
}

// The system names of the pool lock and the pool mapping.
bool names(_opeIdUnion home, const char* name, std::string& lock, std::string& pool, DWORD& error) {
  return ope::systemName(lock, error, home, "@ope@poollock@", "@", name, false) &&
         ope::systemName(pool, error, home, "@ope@pool@", "@", name, false);
}

// The pool's unit count in this process: the size it was created with, also in an opener.
std::uint32_t unitsOf(const _opeIdUnion& pool) {
  std::uint32_t bytes = pool.word[3];
  if (bytes == 0) bytes = ope::mappingSize(ope::toHandle(pool.word[1]));
  return bytes / OPE_POOL_UNIT;
}

// The pool's view in this process, all of its units inside one view, or null.
void* baseOf(const _opeIdUnion& pool, std::uint32_t units) { return ope::resolve(pool.word[2], units * OPE_POOL_UNIT); }

const _opeRet badView = ope::result(OPE_INVALID, ERROR_INVALID_ADDRESS);

}  // namespace

_opeRet opePoolCreate(_opeIdUnion home, const char* name, _opeIdUnion* pool, long size) {
  ope::clear(pool);
  std::string lockName;
  std::string poolName;
  DWORD error = 0;
  if (!names(home, name, lockName, poolName, error)) return ope::failed(ope::Failure::CREATE, error);
  // The size is rounded up to whole units; sizes that do not fit the 32-bit pool are refused.
  if (size <= 0 || static_cast<unsigned long>(size) > 0xFFFFFFF0ul) {
    return ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  }
  ope::Security security;
  if (!security.ok()) return ope::result(OPE_SYSTEM_FAILURE, security.error());

  SetLastError(0);
  HANDLE lock = CreateMutexA(security.attributes(), FALSE, lockName.c_str());
  error = GetLastError();
  if (lock == nullptr) return ope::failed(ope::Failure::CREATE, error);
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(lock);
    return ope::result(OPE_ALREADY_EXISTS, error);
  }
  _opeRet rc;
  if (!takeLock(lock, rc)) {
    CloseHandle(lock);
    return rc;
  }
  const auto bytes = static_cast<std::uint32_t>((static_cast<unsigned long>(size) + 15) & ~15ul);
  auto fail = [&](_opeRet r) {
    ReleaseMutex(lock);
    CloseHandle(lock);
    return r;
  };
  SetLastError(0);
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, security.attributes(), PAGE_READWRITE, 0, bytes, poolName.c_str());
  error = GetLastError();
  if (mapping == nullptr) return fail(ope::failed(ope::Failure::POOL_MAPPING, error));
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    return fail(ope::result(OPE_ALREADY_EXISTS, error));
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    error = GetLastError();
    CloseHandle(mapping);
    return fail(ope::failed(ope::Failure::POOL_MAPPING, error));
  }
  Chain chain(view, bytes / OPE_POOL_UNIT);
  chain.put(0, Header{OPE_POOL_FREE, bytes / OPE_POOL_UNIT, OPE_POOL_NONE, OPE_POOL_NONE});
  pool->word[0] = ope::fromHandle(lock);
  pool->word[1] = ope::fromHandle(mapping);
  pool->word[2] = ope::fromAddress(view);
  pool->word[3] = bytes;
  ReleaseMutex(lock);
  return ope::success();
}

_opeRet opePoolOpen(_opeIdUnion home, const char* name, _opeIdUnion* pool) {
  ope::clear(pool);
  std::string lockName;
  std::string poolName;
  DWORD error = 0;
  if (!names(home, name, lockName, poolName, error)) return ope::failed(ope::Failure::CREATE, error);
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, lockName.c_str());
  if (lock == nullptr) return ope::failed(ope::Failure::CREATE, GetLastError());
  _opeRet rc;
  if (!takeLock(lock, rc)) {
    CloseHandle(lock);
    return rc;
  }
  auto fail = [&](_opeRet r) {
    ReleaseMutex(lock);
    CloseHandle(lock);
    return r;
  };
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, poolName.c_str());
  if (mapping == nullptr) return fail(ope::failed(ope::Failure::POOL_OPEN, GetLastError()));
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    error = GetLastError();
    CloseHandle(mapping);
    return fail(ope::failed(ope::Failure::POOL_VIEW, error));
  }
  pool->word[0] = ope::fromHandle(lock);
  pool->word[1] = ope::fromHandle(mapping);
  pool->word[2] = ope::fromAddress(view);
  // The size is taken from the mapping, so this process checks indexes against the real pool.
  pool->word[3] = ope::mappingSize(mapping) & ~15u;
  ReleaseMutex(lock);
  return ope::success();
}

_opeRet opePoolClose(_opeIdUnion home, const char* name, _opeIdUnion* pool) {
  if (pool->word[0] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  HANDLE lock = ope::toHandle(pool->word[0]);
  _opeRet rc;
  if (!takeLock(lock, rc)) return rc;
  if (pool->word[2] != 0 && !UnmapViewOfFile(ope::viewAt(pool->word[2]))) {
    const DWORD error = GetLastError();
    ReleaseMutex(lock);
    return ope::failed(ope::Failure::POOL_UNMAP, error);
  }
  pool->word[2] = 0;
  if (pool->word[1] != 0 && !CloseHandle(ope::toHandle(pool->word[1]))) {
    const DWORD error = GetLastError();
    ReleaseMutex(lock);
    return ope::result(OPE_SYSTEM_FAILURE, error);
  }
  pool->word[1] = 0;
  pool->word[3] = 0;
  if (!ReleaseMutex(lock) || !CloseHandle(lock)) return ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  ope::clear(pool);
  return ope::success();
}

_opeRet opePoolAlloc(_opeIdUnion home, const char* name, _opeIdUnion* pool, long size, _opeHandle* block,
                     void** address) {
  if (pool->word[0] == 0 || pool->word[2] == 0) {
    return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  }
  // A block is its data rounded up to whole units plus the header unit; a size whose unit count
  // would not fit the 32-bit pool is refused before the chain is touched.
  if (size <= 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul - 15) {
    block->address = OPE_POOL_NONE;
    return ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  }
  const std::uint64_t needed = (static_cast<std::uint64_t>(size) + 15) / 16 + 1;
  const std::uint32_t units = unitsOf(*pool);
  void* base = baseOf(*pool, units);
  if (base == nullptr) return badView;

  HANDLE lock = ope::toHandle(pool->word[0]);
  _opeRet rc;
  if (!takeLock(lock, rc)) {
    block->mapping = 0;
    block->duplicate = 0;
    return rc;
  }
  Chain chain(base, units);
  rc = ope::result(OPE_NO_RESOURCES, 0);
  block->address = OPE_POOL_NONE;
  std::uint32_t i = 0;
  for (std::uint32_t steps = 0; i != OPE_POOL_NONE; ++steps) {
    Header h = chain.get(i < chain.count() ? i : 0);
    if (steps >= chain.count() || !chain.sound(i, h)) {
      rc = ope::result(OPE_SYSTEM_FAILURE, damagedChain);
      break;
    }
    if (h.magic == OPE_POOL_FREE && h.units >= needed) {
      const auto want = static_cast<std::uint32_t>(needed);
      std::uint32_t data;
      if (h.units == want) {
        h.magic = OPE_POOL_USED;
        chain.put(i, h);
        data = i + 1;
      } else {
        // The free block keeps its place and shrinks; the used block is carved from its tail.
        const std::uint32_t carved = i + h.units - want;
        chain.put(carved, Header{OPE_POOL_USED, want, h.next, i});
        if (h.next != OPE_POOL_NONE) chain.setPrev(h.next, carved);
        h.units -= want;
        h.next = carved;
        chain.put(i, h);
        data = carved + 1;
      }
      block->mapping = 0;
      block->duplicate = 0;
      block->address = data;
      block->size = static_cast<std::uint32_t>(size);
      if (address != nullptr) *address = static_cast<unsigned char*>(base) + std::size_t{data} * 16;
      rc = ope::success();
      break;
    }
    i = h.next;
  }
  ReleaseMutex(lock);
  return rc;
}

_opeRet opePoolFree(_opeIdUnion home, const char* name, _opeIdUnion* pool, _opeHandle* block) {
  if (pool->word[0] == 0 || pool->word[2] == 0) {
    return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  }
  const std::uint32_t units = unitsOf(*pool);
  void* base = baseOf(*pool, units);
  if (base == nullptr) return badView;
  HANDLE lock = ope::toHandle(pool->word[0]);
  _opeRet rc;
  if (!takeLock(lock, rc)) return rc;
  Chain chain(base, units);

  // The handle must name a used block of this chain: walk to it instead of trusting the index.
  const std::uint32_t target = block->address - 1;
  rc = ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  bool found = false;
  if (block->address != 0 && target < chain.count()) {
    std::uint32_t i = 0;
    for (std::uint32_t steps = 0; i != OPE_POOL_NONE && steps < chain.count(); ++steps) {
      const Header h = chain.get(i);
      if (!chain.sound(i, h)) {
        rc = ope::result(OPE_SYSTEM_FAILURE, damagedChain);
        break;
      }
      if (i == target) {
        found = h.magic == OPE_POOL_USED;
        break;
      }
      if (i > target) break;
      i = h.next;
    }
  }
  if (found) {
    Header h = chain.get(target);
    h.magic = OPE_POOL_FREE;
    std::uint32_t at = target;
    if (h.next != OPE_POOL_NONE) {
      const Header n = chain.get(h.next);
      if (chain.sound(h.next, n) && n.magic == OPE_POOL_FREE) {
        h.units += n.units;
        h.next = n.next;
        if (h.next != OPE_POOL_NONE) chain.setPrev(h.next, at);
      }
    }
    if (h.prev != OPE_POOL_NONE && h.prev < at) {
      Header p = chain.get(h.prev);
      if (chain.sound(h.prev, p) && p.magic == OPE_POOL_FREE && h.prev + p.units == at) {
        p.units += h.units;
        p.next = h.next;
        if (p.next != OPE_POOL_NONE) chain.setPrev(p.next, h.prev);
        chain.put(h.prev, p);
        at = h.prev;
      } else {
        chain.put(at, h);
      }
    } else {
      chain.put(at, h);
    }
    block->address = 0;
    block->size = 0;
    rc = ope::success();
  }
  ReleaseMutex(lock);
  return rc;
}
