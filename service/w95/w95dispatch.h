// The 49-entry table of the Windows 95 requests and the dispatch of the packet's request.
#pragma once

#include <array>
#include <cstdint>

namespace w95 {

inline constexpr std::uint16_t kRequestCodes = 49;
inline constexpr std::uint16_t kNotSupported = 50;  // DOS "not supported"

// Reads the current packet and request record through w95State; a u16 result.
using W95Handler = std::uint16_t (*)();
using W95HandlerTable = std::array<W95Handler, kRequestCodes>;

const W95HandlerTable& w95HandlerTable();

// One request: the handler's result through toDosError into the packet's answer and, except
// for requests 40-48, the record's error; an empty or unknown code answers 50 and leaves the
// record alone; a request record at a bad address answers 87 without running the handler.
// A handler's exception goes to the caller (the loop's catch-all).
void dispatchW95Request();
void dispatchW95RequestWith(const W95HandlerTable& table);
// The table dispatchW95Request uses (tests give their own); null restores the service's.
void setW95HandlerTable(const W95HandlerTable* table);

// Writes the answer into the packet and, when the request has a record and the code is not
// excluded, into its error field.
void answerRequest(std::uint16_t answer, std::uint16_t firstUntouched, std::uint16_t lastUntouched);

}  // namespace w95
