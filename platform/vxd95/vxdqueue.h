// The VxD stand-in's side of the service: the registered service process, the queue of
// requests waiting for it and the exchange that hands them over one at a time.
#pragma once

#include <ntddk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hvx::vxd {

// One request for the service and, once answered, its answer.
struct VxdRequest {
  std::uint16_t code = 0;
  std::uint16_t params[8] = {};
  bool withRecord = false;
  std::uint8_t record[0x2C] = {};          // the IfsRequest; Path and Data are filled at hand-over
  std::vector<std::uint8_t> path;          // a parsed path for the record's Path (empty: none)
  std::vector<std::uint8_t> secondPath;    // a parsed path for the record's Aux1 (empty: none)
  std::vector<std::uint8_t> callerBuffer;  // a buffer for the record's Data (empty: none)
  std::vector<std::uint8_t> data;          // the exchange's data buffer: in, and back after the answer
  std::uint16_t answer = 0;
};

inline constexpr std::uint16_t kNotReady = 21;  // no service, or the service ended

// The service's START (trap) on its handle: true when accepted (no other service is registered,
// or it is this one again).
bool vxdRegisterService(PEPROCESS process, PFILE_OBJECT handle);
// Queues the request and waits until the service has answered it (false and answer 21 when no
// service runs or it ends first).
bool vxdSubmit(VxdRequest& request);
// The service's exchange: reads the answer of the request handed out last, then waits for the
// next one and writes it into the packet (kernel addresses of the caller's buffers).
NTSTATUS vxdExchange(PEPROCESS process, std::uint8_t* packet, std::uint8_t* data, std::uint32_t dataLength);
// The service ends (SERVICE_ENDING, its stop exchange, or the cleanup of the handle it started
// on): the request in hand and every queued one fail with 21, a waiting exchange returns.
// A null process ends whichever service runs.
void vxdEndService(PEPROCESS process);
void vxdHandleClosed(PFILE_OBJECT handle);
bool vxdServiceRunning();

void vxdQueueInitialize();

// The parsed path of the elements, as the IFS Manager hands it over (ended by its 0 word);
// empty when it would be longer than its u16 total can say.
std::vector<std::uint8_t> buildParsedPath(const std::vector<std::u16string>& elements);

}  // namespace hvx::vxd
