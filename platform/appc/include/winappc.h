// WinAPPC of our SNA node (wappc32): the verb control blocks, their constants and the two entry
// points, WinAPPCStartup and APPC. Basic half-duplex conversations to partner LUs that the node
// configuration (snanode.h) places on loopback ports.
//
// How a block is used: zero it, set opcode (and the verb's input fields), call APPC(&block);
// primary_rc and secondary_rc tell the outcome, the verb's output fields are then filled.
// Two-byte primary return codes and what_rcvd values are given here as the fields hold them.
// Every block fits in 192 bytes (APPC_VCB_SIZE). Data pointers are ordinary pointers into the
// caller's memory; the blocks never leave the calling process.
#pragma once

#include <cstdint>

// ---- verb opcodes ----
enum : std::uint16_t {
  AP_ALLOCATE = 0x0001,
  AP_CONFIRM = 0x0003,
  AP_FLUSH = 0x0006,
  AP_PREPARE_TO_RECEIVE = 0x000A,
  AP_RECEIVE_AND_WAIT = 0x000B,
  AP_RECEIVE_IMMEDIATE = 0x000C,
  AP_SEND_DATA = 0x000F,
  AP_TP_ENDED = 0x0013,
  AP_TP_STARTED = 0x0014,
};

// opext: every verb of a basic conversation carries AP_BASIC_CONVERSATION (0).
enum : std::uint8_t { AP_BASIC_CONVERSATION = 0x00 };

// ---- primary return codes (primary_rc, as the field holds them) ----
enum : std::uint16_t {
  AP_OK = 0x0000,
  AP_PARAMETER_CHECK = 0x0100,
  AP_STATE_CHECK = 0x0200,
  AP_ALLOCATION_ERROR = 0x0300,
  AP_DEALLOC_ABEND = 0x0500,
  AP_DEALLOC_NORMAL = 0x0900,
  AP_CONV_FAILURE_RETRY = 0x0F00,
  AP_CONV_FAILURE_NO_RETRY = 0x1000,
  AP_UNSUCCESSFUL = 0x1400,
  AP_COMM_SUBSYSTEM_NOT_LOADED = 0xF012,
  AP_INVALID_VERB = 0xFFFF,
};

// ---- secondary return codes (secondary_rc) ----
enum : std::uint32_t {
  AP_NO_SECONDARY = 0x00000000,
  AP_BAD_TP_ID = 0x00000001,
  AP_BAD_CONV_ID = 0x00000002,
  AP_UNKNOWN_PARTNER = 0x00000003,  // no partner LU of that alias or name in the node
  AP_BAD_SECURITY = 0x00000004,     // security field value not known
  AP_BAD_SYNC_LEVEL = 0x00000005,
  AP_BAD_CONV_TYPE = 0x00000006,
  AP_BAD_LL = 0x00000007,  // a logical-record length below 2 or with the top bit set
  AP_BAD_RETURN_CONTROL = 0x00000008,
  AP_BAD_FILL = 0x00000009,
  AP_NOT_SEND_STATE = 0x0000000A,     // the verb needs the send state
  AP_NOT_RECEIVE_STATE = 0x0000000B,  // RECEIVE_IMMEDIATE needs the receive state
  AP_RECORD_INCOMPLETE = 0x0000000C,  // turn or end with a logical record half sent
  AP_BAD_TYPE = 0x0000000D,
  AP_NO_DATA_POINTER = 0x0000000E,  // a nonzero length without a data pointer
  AP_NODE_NOT_ACTIVE = 0x0000000F,  // the node is not started
  AP_TP_LIMIT = 0x00000010,         // too many transaction programs or conversations
  // ALLOCATE against a partner that refuses or cannot be reached (primary AP_ALLOCATION_ERROR)
  AP_ALLOCATION_FAILURE_RETRY = 0x00000101,     // nothing listens at the partner's port
  AP_ALLOCATION_FAILURE_NO_RETRY = 0x00000102,  // the partner broke off the attach
  AP_SECURITY_NOT_VALID = 0x00000103,           // user ID or password refused
  AP_TP_NAME_NOT_RECOGNIZED = 0x00000104,
  AP_SYNC_LEVEL_NOT_SUPPORTED = 0x00000105,
  AP_CONV_TYPE_MISMATCH = 0x00000106,
  AP_MODE_NOT_RECOGNIZED = 0x00000107,
  AP_PROTOCOL_VIOLATION = 0x00000108,  // the partner spoke outside the framing
};

// ---- field values ----
enum : std::uint8_t {
  // ALLOCATE.conv_type
  AP_BASIC = 0,
  AP_MAPPED = 1,
  // ALLOCATE.sync_level
  AP_SYNC_NONE = 0,
  AP_SYNC_CONFIRM = 1,
  // ALLOCATE.rtn_ctl
  AP_WHEN_SESSION_ALLOCATED = 0,
  // ALLOCATE.security
  AP_SECURITY_NONE = 0,
  AP_SECURITY_SAME = 1,
  AP_SECURITY_PGM = 2,
  // RECEIVE_*.fill
  AP_FILL_BUFFER = 0,
  AP_FILL_LL = 1,
  // RECEIVE_*.rtn_status
  AP_STATUS_SEPARATE = 0,   // a send indication comes as a receive of its own
  AP_STATUS_WITH_DATA = 1,  // a send indication right after a record's last byte is folded in
  // PREPARE_TO_RECEIVE.ptr_type
  AP_PTR_SYNC_LEVEL = 0,
  AP_PTR_FLUSH = 1,
  // TP_ENDED.type
  AP_TP_SOFT = 0,
  AP_TP_HARD = 1,
  // rts_rcvd
  AP_NO = 0,
  AP_YES = 1,
};

// RECEIVE_*.what_rcvd, as the field holds it: low byte the send indication (1 the turn,
// 3 the turn after a confirmation), high byte the data (1 a record complete, 2 data in
// buffer fill, 4 a record continues).
enum : std::uint16_t {
  AP_NONE = 0x0000,
  AP_SEND = 0x0001,
  AP_CONFIRM_SEND = 0x0003,
  AP_DATA_COMPLETE = 0x0100,
  AP_DATA_COMPLETE_SEND = 0x0101,
  AP_DATA_COMPLETE_CONFIRM_SEND = 0x0103,
  AP_DATA = 0x0200,
  AP_DATA_SEND = 0x0201,
  AP_DATA_CONFIRM_SEND = 0x0203,
  AP_DATA_INCOMPLETE = 0x0400,
};

enum : std::uint32_t { APPC_VCB_SIZE = 192, APPC_MAX_CONVERSATIONS = 64 };

// Every block starts with these four fields.
struct APPC_HDR {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
};

struct TP_STARTED {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t lu_alias[8];  // local LU, ASCII, blank- or zero-filled for the default
  std::uint8_t tp_id[8];     // out
  std::uint8_t tp_name[64];  // EBCDIC, zero-filled for none
};

struct ALLOCATE {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint32_t conv_id;        // out
  std::uint8_t conv_type;       // AP_BASIC
  std::uint8_t sync_level;      // AP_SYNC_NONE or AP_SYNC_CONFIRM
  std::uint8_t rtn_ctl;         // AP_WHEN_SESSION_ALLOCATED
  std::uint8_t security;        // AP_SECURITY_NONE or AP_SECURITY_PGM
  std::uint8_t plu_alias[8];    // ASCII, blank-filled; used when fqplu_name is all blank or zero
  std::uint8_t fqplu_name[17];  // EBCDIC "NETID.LUNAME", filled with 0x40
  std::uint8_t mode_name[8];    // EBCDIC, filled with 0x40
  std::uint8_t tp_name[64];     // EBCDIC or any bytes, filled with 0x40
  std::uint8_t user_id[10];     // EBCDIC, filled with 0x40 (program security)
  std::uint8_t pwd[10];         // EBCDIC, filled with 0x40 (program security)
  std::uint8_t reserv4[3];
  std::uint32_t sense_data;  // out: the partner's refusal, 0 otherwise
};

struct SEND_DATA {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint32_t conv_id;
  std::uint8_t rts_rcvd;  // out
  std::uint8_t reserv4;
  std::uint16_t dlen;  // bytes at dptr: logical records, each with its 2-byte big-endian LL
  const std::uint8_t* dptr;
};

// FLUSH and CONFIRM share one shape.
struct FLUSH {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint32_t conv_id;
  std::uint8_t rts_rcvd;  // out (CONFIRM)
  std::uint8_t reserv4[3];
};
using CONFIRM = FLUSH;

struct PREPARE_TO_RECEIVE {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint32_t conv_id;
  std::uint8_t ptr_type;  // AP_PTR_SYNC_LEVEL or AP_PTR_FLUSH
  std::uint8_t locks;
  std::uint8_t reserv4[2];
};

// RECEIVE_AND_WAIT and RECEIVE_IMMEDIATE share one shape.
struct RECEIVE_AND_WAIT {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint32_t conv_id;
  std::uint16_t what_rcvd;  // out
  std::uint8_t rtn_status;  // AP_STATUS_SEPARATE or AP_STATUS_WITH_DATA
  std::uint8_t fill;        // AP_FILL_LL or AP_FILL_BUFFER
  std::uint8_t rts_rcvd;    // out
  std::uint8_t reserv4;
  std::uint16_t max_len;  // room at dptr
  std::uint16_t dlen;     // out: bytes placed at dptr
  std::uint8_t reserv5[2];
  std::uint8_t* dptr;
};
using RECEIVE_IMMEDIATE = RECEIVE_AND_WAIT;

struct TP_ENDED {
  std::uint16_t opcode;
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t tp_id[8];
  std::uint8_t type;  // AP_TP_SOFT or AP_TP_HARD
  std::uint8_t reserv4[3];
};

static_assert(sizeof(TP_STARTED) <= APPC_VCB_SIZE && sizeof(ALLOCATE) <= APPC_VCB_SIZE &&
              sizeof(SEND_DATA) <= APPC_VCB_SIZE && sizeof(FLUSH) <= APPC_VCB_SIZE &&
              sizeof(PREPARE_TO_RECEIVE) <= APPC_VCB_SIZE && sizeof(RECEIVE_AND_WAIT) <= APPC_VCB_SIZE &&
              sizeof(TP_ENDED) <= APPC_VCB_SIZE);

// What WinAPPCStartup fills in.
struct WAPPCDATA {
  std::uint16_t wVersion;
  char szDescription[128];
};

extern "C" {
// Version 1 is the one this node speaks; anything else answers nonzero. data may be null.
int WinAPPCStartup(std::uint16_t version, WAPPCDATA* data);
// Issues the verb in the block at vcb (any block above, cast to void*).
void APPC(void* vcb);
}

// The entry points as GetProcAddress hands them out.
typedef int (*WinAPPCStartupFn)(std::uint16_t, WAPPCDATA*);
typedef void (*APPCFn)(void*);
