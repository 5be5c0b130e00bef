// The router's calls to a Windows 95 provider: the callers' UTF-16 arguments become ANSI
// copies in the arena, the provider's ANSI entry is called, and its answers come back as
// UTF-16 texts and records with sizes counted as the UTF-16 calls count them.
#pragma once

#include <vector>

#include "providers.h"
#include "widerecords.h"

namespace hvx::mpr::ansi {

DWORD addConnection(const Provider& p, const NETRESOURCEW& resource, LPCWSTR password, LPCWSTR userName, DWORD flags);
DWORD cancelConnection(const Provider& p, LPCWSTR name, BOOL force);
// length counts characters, as in WNetGetConnectionW and WNetGetUserW.
DWORD getConnection(const Provider& p, LPCWSTR localName, LPWSTR remoteName, LPDWORD length);
DWORD getUser(const Provider& p, LPCWSTR name, LPWSTR userName, LPDWORD length);
DWORD getResourceInformation(const Provider& p, const NETRESOURCEW& resource, LPVOID buffer, LPDWORD bufferSize,
                             LPWSTR* system);
DWORD getResourceParent(const Provider& p, const NETRESOURCEW& resource, LPVOID buffer, LPDWORD bufferSize);
// The logon entry with the flag word of an interactive logon.
DWORD logon(const Provider& p);

DWORD openEnum(const Provider& p, DWORD scope, DWORD type, DWORD usage, const NETRESOURCEW* resource,
               LPHANDLE enumHandle);
// At most wanted records (0xFFFFFFFF: as many as the provider gives) for a caller whose buffer
// has bufferSize bytes, appended to records; the provider's answer.
DWORD enumResource(const Provider& p, HANDLE enumHandle, DWORD wanted, DWORD bufferSize,
                   std::vector<WideResource>& records);

}  // namespace hvx::mpr::ansi
