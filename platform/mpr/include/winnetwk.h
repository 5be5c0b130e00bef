// The multiple-provider router as applications call it: resource records (UTF-16, and the
// ANSI form the providers of a Windows 95 root take), their constants and the WNet calls
// (UTF-16 only).
#pragma once

#include <windows.h>

#define RESOURCE_CONNECTED 0x00000001u
#define RESOURCE_GLOBALNET 0x00000002u
#define RESOURCE_REMEMBERED 0x00000003u
#define RESOURCE_CONTEXT 0x00000005u

#define RESOURCETYPE_ANY 0x00000000u
#define RESOURCETYPE_DISK 0x00000001u
#define RESOURCETYPE_PRINT 0x00000002u

#define RESOURCEDISPLAYTYPE_GENERIC 0x00000000u
#define RESOURCEDISPLAYTYPE_DOMAIN 0x00000001u
#define RESOURCEDISPLAYTYPE_SERVER 0x00000002u
#define RESOURCEDISPLAYTYPE_SHARE 0x00000003u
#define RESOURCEDISPLAYTYPE_FILE 0x00000004u
#define RESOURCEDISPLAYTYPE_NETWORK 0x00000006u
#define RESOURCEDISPLAYTYPE_DIRECTORY 0x00000009u

#define RESOURCEUSAGE_CONNECTABLE 0x00000001u
#define RESOURCEUSAGE_CONTAINER 0x00000002u

#define CONNECT_UPDATE_PROFILE 0x00000001u
#define CONNECT_TEMPORARY 0x00000004u
#define CONNECT_INTERACTIVE 0x00000008u

#define WNFMT_INENUM 0x10u

#define WN_SUCCESS 0u
#define WN_MORE_DATA ERROR_MORE_DATA

extern "C" {

typedef struct _NETRESOURCEW {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPWSTR lpLocalName;
  LPWSTR lpRemoteName;
  LPWSTR lpComment;
  LPWSTR lpProvider;
} NETRESOURCEW, *LPNETRESOURCEW;

typedef struct _NETRESOURCEA {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPSTR lpLocalName;
  LPSTR lpRemoteName;
  LPSTR lpComment;
  LPSTR lpProvider;
} NETRESOURCEA, *LPNETRESOURCEA;

typedef struct _NETINFOSTRUCT {
  DWORD cbStructure;
  DWORD dwProviderVersion;
  DWORD dwStatus;
  DWORD dwCharacteristics;
  ULONG_PTR dwHandle;
  WORD wNetType;
  DWORD dwPrinters;
  DWORD dwDrives;
} NETINFOSTRUCT, *LPNETINFOSTRUCT;

// Each call tries the providers in the registry's provider order ("ProviderOrder" under
// HKLM "SYSTEM\CurrentControlSet\Control\NetworkProvider\Order"), or only the one a record's
// lpProvider names, and sets the thread's last error when it fails.
DWORD WINAPI WNetAddConnection2W(LPNETRESOURCEW netResource, LPCWSTR password, LPCWSTR userName, DWORD flags);
DWORD WINAPI WNetAddConnection3W(HWND owner, LPNETRESOURCEW netResource, LPCWSTR password, LPCWSTR userName,
                                 DWORD flags);
DWORD WINAPI WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force);
DWORD WINAPI WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length);
// A null resource enumerates every provider one after another; a resource with a provider
// name only that provider; otherwise the first provider that opens it.
DWORD WINAPI WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource, LPHANDLE enumHandle);
DWORD WINAPI WNetEnumResourceW(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
DWORD WINAPI WNetCloseEnum(HANDLE enumHandle);
DWORD WINAPI WNetGetUserW(LPCWSTR name, LPWSTR userName, LPDWORD length);
DWORD WINAPI WNetGetResourceInformationW(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize, LPWSTR* system);
DWORD WINAPI WNetGetResourceParentW(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize);
// The extended error a provider left for this thread (none here: error 0 and empty texts).
DWORD WINAPI WNetGetLastErrorW(LPDWORD error, LPWSTR errorText, DWORD errorTextSize, LPWSTR providerName,
                               DWORD providerNameSize);
DWORD WINAPI WNetGetNetworkInformationW(LPCWSTR provider, LPNETINFOSTRUCT netInfo);

// What the logon process does after an interactive logon: every provider's NPLogonNotify
// with an interactive-logon record of domain, user and password. The first failure of a
// provider is the result; every provider is told.
DWORD WINAPI WNetLogonNotify(LPCWSTR domain, LPCWSTR userName, LPCWSTR password, LPCWSTR stationName);

}  // extern "C"
