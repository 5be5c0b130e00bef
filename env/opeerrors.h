// The translation of Win32 errors to environment results: one table per kind of failing call,
// each row a system error and the operation code it gives. An error that no row names gives the
// table's fallback (0x7FFF for all but one); the system error always goes into the detail.
#pragma once

#include <cstdint>
#include <span>

#include <windows.h>

#include "opedefs.h"

namespace ope {

// The kinds of failing calls, each with its own table.
enum class Failure : int {
  CREATE,          // create of a named event, lock or pool lock; names of events, locks, pools
  MAILSLOT,        // create or open of a queue's mailslot, names of a queue
  MAPPING_CREATE,  // create of a paging-file mapping (shared memory, queue owner record)
  POOL_MAPPING,    // create or view of a pool's mapping
  POOL_OPEN,       // open of a pool's mapping
  POOL_VIEW,       // view of an opened pool's mapping
  POOL_UNMAP,      // release of a pool's view
  OPEN,            // open of an event or lock, names of events and locks to open
  HANDLE,          // close, reset or lock wait of an event or lock handle
  WAIT,            // event wait that failed
  POST,            // event post
  QUERY,           // event query that failed
  RELEASE,         // lock release
  MEMORY_NAME,     // name of a shared memory block to allocate
  ATTACH_NAME,     // name of a shared memory block to attach
  ATTACH_OPEN,     // open of a shared memory block's mapping
  GIVE,            // duplication of a block's mapping into another process
  UNMAP,           // release of a shared memory or queue owner view
  OWNER_OPEN,      // open of a queue's owner record
  TRANSFER,        // close, read or write of a queue's handles
  READ_TIMEOUT,    // setting a queue's read time-out
  START,           // start of a program
  KILL,            // ending a child
};

struct ErrorRow {
  DWORD error;
  std::uint16_t code;
};

struct ErrorTable {
  std::span<const ErrorRow> rows;
  std::uint16_t fallback = OPE_SYSTEM_FAILURE;
};

namespace errors {

inline constexpr ErrorRow create[] = {
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},
    {ERROR_INVALID_NAME, OPE_INVALID_NAME},
};
inline constexpr ErrorRow mailslot[] = {
    {ERROR_ALREADY_EXISTS, OPE_ALREADY_EXISTS}, {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},      {ERROR_INVALID_PARAMETER, OPE_INVALID},
    {ERROR_INVALID_NAME, OPE_INVALID_NAME},
};
inline constexpr ErrorRow mappingCreate[] = {
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES}, {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},      {ERROR_INVALID_NAME, OPE_INVALID},
    {ERROR_ALREADY_EXISTS, OPE_ALREADY_EXISTS},
};
inline constexpr ErrorRow noMemory[] = {
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
};
inline constexpr ErrorRow poolOpen[] = {
    {ERROR_FILE_NOT_FOUND, OPE_NOT_FOUND},  {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},  {ERROR_INVALID_PARAMETER, OPE_INVALID},
    {ERROR_INVALID_NAME, OPE_INVALID_NAME},
};
inline constexpr ErrorRow poolView[] = {
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},
};
inline constexpr ErrorRow poolUnmap[] = {
    {ERROR_ACCESS_DENIED, OPE_UNMAP_FAILED},
    {ERROR_INVALID_ADDRESS, OPE_NOT_TRANSFERABLE},
};
inline constexpr ErrorRow open[] = {
    {ERROR_FILE_NOT_FOUND, OPE_NOT_FOUND},  {ERROR_INVALID_NAME, OPE_NOT_FOUND},
    {ERROR_SEM_NOT_FOUND, OPE_NOT_FOUND},   {ERROR_INVALID_HANDLE, OPE_INVALID},
    {ERROR_INVALID_PARAMETER, OPE_INVALID}, {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
};
inline constexpr ErrorRow handle[] = {
    {ERROR_INVALID_HANDLE, OPE_INVALID},
};
inline constexpr ErrorRow wait[] = {
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_HANDLE, OPE_INVALID},
};
inline constexpr ErrorRow post[] = {
    {ERROR_TOO_MANY_POSTS, OPE_NO_RESOURCES},
    {ERROR_INVALID_HANDLE, OPE_INVALID},
};
inline constexpr ErrorRow query[] = {
    {ERROR_INVALID_HANDLE, OPE_INVALID},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},
};
inline constexpr ErrorRow release[] = {
    {ERROR_INVALID_HANDLE, OPE_INVALID},
    {ERROR_NOT_OWNER, OPE_INVALID},
};
inline constexpr ErrorRow memoryName[] = {
    {ERROR_INVALID_NAME, OPE_INVALID},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},
};
inline constexpr ErrorRow attachName[] = {
    {ERROR_INVALID_NAME, OPE_NOT_FOUND},
};
inline constexpr ErrorRow attachOpen[] = {
    {ERROR_FILE_NOT_FOUND, OPE_NOT_FOUND},       {ERROR_INVALID_NAME, OPE_NOT_FOUND},
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES}, {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_PARAMETER, OPE_INVALID},
};
inline constexpr ErrorRow give[] = {
    {ERROR_ACCESS_DENIED, OPE_NOT_TRANSFERABLE},   {ERROR_INVALID_HANDLE, OPE_NOT_TRANSFERABLE},
    {ERROR_INVALID_ADDRESS, OPE_NOT_TRANSFERABLE}, {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},         {ERROR_INVALID_PARAMETER, OPE_INVALID},
};
inline constexpr ErrorRow unmap[] = {
    {ERROR_ACCESS_DENIED, OPE_UNMAP_FAILED},
    {ERROR_INVALID_ADDRESS, OPE_UNMAP_FAILED},
};
inline constexpr ErrorRow ownerOpen[] = {
    {ERROR_FILE_NOT_FOUND, OPE_INVALID},   {ERROR_INVALID_PARAMETER, OPE_INVALID},
    {ERROR_INVALID_NAME, OPE_INVALID},     {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
};
inline constexpr ErrorRow transfer[] = {
    {ERROR_INVALID_HANDLE, OPE_INVALID},
    {ERROR_NOT_ENOUGH_MEMORY, OPE_NO_RESOURCES},
    {ERROR_OUTOFMEMORY, OPE_NO_RESOURCES},
    {ERROR_INVALID_USER_BUFFER, OPE_NO_RESOURCES},
};
// The errors of a program that cannot be started, by number as the loader reports them.
inline constexpr ErrorRow start[] = {
    {1, OPE_NOT_STARTABLE},   {2, OPE_NOT_STARTABLE},   {3, OPE_NOT_STARTABLE},   {5, OPE_NOT_STARTABLE},
    {10, OPE_NOT_STARTABLE},  {11, OPE_NOT_STARTABLE},  {13, OPE_NOT_STARTABLE},  {26, OPE_NOT_STARTABLE},
    {32, OPE_NOT_STARTABLE},  {33, OPE_NOT_STARTABLE},  {108, OPE_NOT_STARTABLE}, {127, OPE_NOT_STARTABLE},
    {182, OPE_NOT_STARTABLE}, {190, OPE_NOT_STARTABLE}, {191, OPE_NOT_STARTABLE}, {192, OPE_NOT_STARTABLE},
    {193, OPE_NOT_STARTABLE}, {195, OPE_NOT_STARTABLE}, {196, OPE_NOT_STARTABLE}, {4, OPE_NO_RESOURCES},
    {8, OPE_NO_RESOURCES},    {36, OPE_NO_RESOURCES},   {89, OPE_NO_RESOURCES},
};
inline constexpr ErrorRow kill[] = {
    {13, OPE_KILL_FAILED},
};

}  // namespace errors

// The table of a kind of failing call.
inline constexpr ErrorTable tableOf(Failure failure) {
  switch (failure) {
    case Failure::CREATE: return {errors::create};
    case Failure::MAILSLOT: return {errors::mailslot};
    case Failure::MAPPING_CREATE: return {errors::mappingCreate};
    case Failure::POOL_MAPPING: return {errors::noMemory};
    case Failure::POOL_OPEN: return {errors::poolOpen};
    case Failure::POOL_VIEW: return {errors::poolView};
    case Failure::POOL_UNMAP: return {errors::poolUnmap};
    case Failure::OPEN: return {errors::open};
    case Failure::HANDLE: return {errors::handle};
    case Failure::WAIT: return {errors::wait};
    case Failure::POST: return {errors::post};
    case Failure::QUERY: return {errors::query};
    case Failure::RELEASE: return {errors::release};
    case Failure::MEMORY_NAME: return {errors::memoryName};
    case Failure::ATTACH_NAME: return {errors::attachName, OPE_INVALID};
    case Failure::ATTACH_OPEN: return {errors::attachOpen};
    case Failure::GIVE: return {errors::give};
    case Failure::UNMAP: return {errors::unmap};
    case Failure::OWNER_OPEN: return {errors::ownerOpen};
    case Failure::TRANSFER: return {errors::transfer};
    case Failure::READ_TIMEOUT: return {errors::handle};
    case Failure::START: return {errors::start};
    case Failure::KILL: return {errors::kill};
  }
  return {};
}

// The result of a failed call of that kind: its table's code for the error, the error as detail.
inline _opeRet translate(Failure failure, DWORD error) {
  const ErrorTable table = tableOf(failure);
  std::uint16_t code = table.fallback;
  for (const ErrorRow& row : table.rows) {
    if (row.error == error) {
      code = row.code;
      break;
    }
  }
  return _opeRet{code, static_cast<std::uint16_t>(error & 0xFFFF)};
}

}  // namespace ope
