// What a network provider exports to the router: the capability indexes and values, the
// entry points' types and the interactive-logon record handed to NPLogonNotify.
#pragma once

#include <ntdef.h>
#include <winnetwk.h>

#define WNNC_SPEC_VERSION 0x0001u
#define WNNC_NET_TYPE 0x0002u
#define WNNC_DRIVER_VERSION 0x0003u
#define WNNC_USER 0x0004u
#define WNNC_CONNECTION 0x0006u
#define WNNC_DIALOG 0x0008u
#define WNNC_ADMIN 0x0009u
#define WNNC_ENUMERATION 0x000Bu
#define WNNC_START 0x000Cu
#define WNNC_CONNECTION_FLAGS 0x000Du

#define WNNC_CON_ADDCONNECTION 0x0001u
#define WNNC_CON_CANCELCONNECTION 0x0002u
#define WNNC_CON_GETCONNECTIONS 0x0004u
#define WNNC_CON_ADDCONNECTION3 0x0008u

#define WNNC_DLG_FORMATNETWORKNAME 0x0080u
#define WNNC_DLG_GETRESOURCEPARENT 0x0100u
#define WNNC_DLG_GETRESOURCEINFORMATION 0x0800u

#define WNNC_ENUM_GLOBAL 0x0001u
#define WNNC_ENUM_LOCAL 0x0002u
#define WNNC_ENUM_CONTEXT 0x0004u

#define WNNC_WAIT_FOR_START 200000u

extern "C" {

// A logon session's identifier.
typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef DWORD(WINAPI* PF_NPGetCaps)(DWORD index);
typedef DWORD(WINAPI* PF_NPGetUser)(LPWSTR name, LPWSTR userName, LPDWORD length);
typedef DWORD(WINAPI* PF_NPAddConnection)(LPNETRESOURCEW netResource, LPWSTR password, LPWSTR userName);
typedef DWORD(WINAPI* PF_NPAddConnection3)(HWND owner, LPNETRESOURCEW netResource, LPWSTR password, LPWSTR userName,
                                           DWORD flags);
typedef DWORD(WINAPI* PF_NPCancelConnection)(LPWSTR name, BOOL force);
typedef DWORD(WINAPI* PF_NPGetConnection)(LPWSTR localName, LPWSTR remoteName, LPDWORD length);
typedef DWORD(WINAPI* PF_NPOpenEnum)(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource,
                                     LPHANDLE enumHandle);
typedef DWORD(WINAPI* PF_NPEnumResource)(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
typedef DWORD(WINAPI* PF_NPCloseEnum)(HANDLE enumHandle);
typedef DWORD(WINAPI* PF_NPGetResourceInformation)(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize,
                                                   LPWSTR* system);
typedef DWORD(WINAPI* PF_NPGetResourceParent)(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize);
typedef DWORD(WINAPI* PF_NPFormatNetworkName)(LPWSTR remoteName, LPWSTR formattedName, LPDWORD length, DWORD flags,
                                              DWORD averageCharsPerLine);
typedef DWORD(WINAPI* PF_NPLogonNotify)(PLUID logonId, LPCWSTR authentInfoType, LPVOID authentInfo,
                                        LPCWSTR previousAuthentInfoType, LPVOID previousAuthentInfo, LPWSTR stationName,
                                        LPVOID stationHandle, LPWSTR* logonScript);

// The authentication type of an interactive logon and its record.
#define MSV1_0_INTERACTIVE_AUTHENTICATION u"MSV1_0:Interactive"
#define MSV1_0_INTERACTIVE_LOGON_TYPE 2u

typedef struct _MSV1_0_INTERACTIVE_LOGON {
  DWORD MessageType;
  UNICODE_STRING LogonDomainName;
  UNICODE_STRING UserName;
  UNICODE_STRING Password;
} MSV1_0_INTERACTIVE_LOGON, *PMSV1_0_INTERACTIVE_LOGON;

}  // extern "C"
