// What a network provider exports to the router: the capability indexes and values, the
// entry points' types and the interactive-logon record handed to NPLogonNotify; for the
// providers of a Windows 95 root the ANSI entry points (exported by ordinal) and the
// router's support functions they call.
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

// ---------------------------------------------------------------------------------------
// Windows 95 providers: ANSI entry points, exported by ordinal
// ---------------------------------------------------------------------------------------

#define NP95_ORDINAL_GETCONNECTION 12u
#define NP95_ORDINAL_GETCAPS 13u
#define NP95_ORDINAL_GETUSER 16u
#define NP95_ORDINAL_ADDCONNECTION 17u
#define NP95_ORDINAL_CANCELCONNECTION 18u
#define NP95_ORDINAL_OPENENUM 33u
#define NP95_ORDINAL_ENUMRESOURCE 34u
#define NP95_ORDINAL_CLOSEENUM 35u
#define NP95_ORDINAL_GETRESOURCEPARENT 41u
#define NP95_ORDINAL_LOGON 43u
#define NP95_ORDINAL_LOGOFF 44u
#define NP95_ORDINAL_FORMATNETWORKNAME 46u
#define NP95_ORDINAL_GETRESOURCEINFORMATION 52u

// Bit 0 of the logon entry's flag word: an interactive logon.
#define LOGON_INTERACTIVE_FLAG 0x00000001u

typedef DWORD(WINAPI* PF_NPGetConnectionA)(LPSTR localName, LPSTR remoteName, LPDWORD bufferSize);
typedef DWORD(WINAPI* PF_NPGetCapsA)(DWORD index);
typedef DWORD(WINAPI* PF_NPGetUserA)(LPSTR name, LPSTR userName, LPDWORD bufferSize);
// Only the resource record is used by the providers; the rest is the router's full form.
typedef DWORD(WINAPI* PF_NPAddConnectionA)(HWND owner, LPNETRESOURCEA netResource, LPSTR password, LPSTR userName,
                                           DWORD flags, LPSTR accessName, LPDWORD bufferSize, LPDWORD result);
typedef DWORD(WINAPI* PF_NPCancelConnectionA)(LPSTR name, BOOL force);
typedef DWORD(WINAPI* PF_NPOpenEnumA)(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEA netResource,
                                      LPHANDLE enumHandle);
typedef DWORD(WINAPI* PF_NPEnumResourceA)(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
typedef DWORD(WINAPI* PF_NPCloseEnumA)(HANDLE enumHandle);
typedef DWORD(WINAPI* PF_NPGetResourceParentA)(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize);
// The logon notification: owner window, the logon's and the previous logon's records, a
// logon-script buffer and its size, and the flag word (LOGON_INTERACTIVE_FLAG).
typedef DWORD(WINAPI* PF_NPLogonA)(HWND owner, LPVOID authentInfo, LPVOID previousAuthentInfo, LPSTR logonScript,
                                   DWORD bufferSize, DWORD flags);
typedef DWORD(WINAPI* PF_NPLogoffA)(HWND owner, LPVOID authentInfo, DWORD reason);
typedef DWORD(WINAPI* PF_NPFormatNetworkNameA)(LPSTR remoteName, LPSTR formattedName, LPDWORD bufferSize, DWORD flags,
                                               DWORD averageCharsPerLine);
typedef DWORD(WINAPI* PF_NPGetResourceInformationA)(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize,
                                                    LPSTR* system);

// ---------------------------------------------------------------------------------------
// The router's support functions for Windows 95 providers (exported by libmpr.so)
// ---------------------------------------------------------------------------------------

typedef ULONG_PTR HPROVIDER, *PHPROVIDER;

// Device types of NPSDeviceGetNumberA / NPSDeviceGetStringA.
#define NPS_DEVICE_DRIVE 1u
#define NPS_DEVICE_PRINTER 2u

// The handle of the provider the router is loading on this thread (it is set before the
// provider's library is loaded); outside a load the last handle given. ERROR_NOT_SUPPORTED
// when no provider has been loaded.
DWORD WINAPI NPSGetProviderHandleA(PHPROVIDER phProvider);
// The provider's "Name" from its registry key; the text lives as long as the process.
// ERROR_INVALID_PARAMETER for a handle the router did not give.
DWORD WINAPI NPSGetProviderNameA(HPROVIDER hProvider, const char** lpszProviderName);
// Copies the string with its terminator into the buffer of *lpdwBufferSize bytes; when it
// does not fit, WN_MORE_DATA with *lpdwBufferSize set to the bytes needed.
DWORD WINAPI NPSCopyStringA(LPCSTR lpString, LPVOID lpBuffer, LPDWORD lpdwBufferSize);
// "X:" gives number 1-26 and type 1 (drive); "LPTn" or "LPTn:" number 1-9 and type 2
// (printer port); anything else ERROR_BAD_DEVICE.
DWORD WINAPI NPSDeviceGetNumberA(LPSTR lpLocalName, LPDWORD lpdwNumber, LPDWORD lpdwType);
// The inverse: "X:" or "LPTn"; WN_MORE_DATA with the size needed when the buffer is short,
// ERROR_BAD_DEVICE for a number or type that names no device.
DWORD WINAPI NPSDeviceGetStringA(DWORD dwNumber, DWORD dwType, LPSTR lpLocalName, LPDWORD lpdwBufferSize);

}  // extern "C"
