// Device-control codes: CTL_CODE and its methods, access bits and device types.
#pragma once

#define CTL_CODE(type, function, method, access) (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))
#define METHOD_BUFFERED 0u
#define METHOD_IN_DIRECT 1u
#define METHOD_OUT_DIRECT 2u
#define METHOD_NEITHER 3u
#define FILE_ANY_ACCESS 0u
#define FILE_READ_ACCESS 0x0001u
#define FILE_WRITE_ACCESS 0x0002u
#define FILE_DEVICE_FILE_SYSTEM 0x00000009u
#define FILE_DEVICE_NETWORK_FILE_SYSTEM 0x00000014u
#define FILE_DEVICE_UNKNOWN 0x00000022u
