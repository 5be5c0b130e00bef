// The hooks by which the Win32 file calls hand kernel paths and kernel handles to the
// kernel process (ntfiles.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal.h"
#include "ntstatus.h"

namespace hvx::win32::detail {

// The NT path of a Win32 path that the kernel serves ("\\.\name", "X:\...", UNC names), or
// nothing for local files and mailslots.
std::optional<std::u16string> kernelPath(std::u16string_view path);
std::u16string widen(std::string_view utf8);
std::string narrow(std::u16string_view s);

HANDLE kernelCreateFile(std::u16string_view win32Path, const std::u16string& ntPath, DWORD access, DWORD share,
                        DWORD disposition, DWORD flags);
BOOL kernelReadFile(HandleObject& file, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped);
BOOL kernelWriteFile(HandleObject& file, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped);
BOOL kernelFlush(HandleObject& file);
DWORD kernelGetFileSize(HandleObject& file, LPDWORD high);
DWORD kernelSetFilePointer(HandleObject& file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL kernelSetEndOfFile(HandleObject& file);
// A query or set of one information class (volume: a volume class); the status and the byte
// count of the answer, the answer's bytes copied into the buffer (bounded by its length).
NTSTATUS kernelQueryInformation(HandleObject& file, bool volume, ULONG infoClass, PVOID buffer, ULONG length,
                                std::uint32_t* information);
NTSTATUS kernelSetInformation(HandleObject& file, ULONG infoClass, const void* buffer, ULONG length,
                              std::uint32_t* information);

}  // namespace hvx::win32::detail
