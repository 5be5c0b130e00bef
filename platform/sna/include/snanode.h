// The SNA node configuration of a workstation: the node's state, its active configuration and
// the partner LUs it can reach, each with the loopback port its host listens on. A reader and a
// writer for the file (static library `snanode`), used by linkboot, wappc32 and winndc32.
//
// The file is "<workstation root>/sna/node.cfg", text, one setting per line; blank lines and
// lines starting with '#' are ignored; keys are lower case, values run to the end of the line
// (blanks around them are dropped):
//   state=active | stopped | pending     the node's state (default stopped)
//   pending=N                            while pending: how many more status queries answer
//                                        "starting" before the node is active (0..1000)
//   start=ok | fail                      whether Start_Product succeeds (default ok)
//   configuration=NAME                   the active configuration (empty or absent: none);
//                                        at most 259 characters
//   receive-timeout=SECONDS              how long a conversation's receive waits for the
//                                        partner before the conversation fails (1..86400,
//                                        default 300), so a host that stops answering never
//                                        hangs a caller
//   partner=ALIAS;NETID.LUNAME;PORT;DESCRIPTION
//                                        one partner LU: alias (1..8 characters, no blank or
//                                        ';'), fully qualified name (NETID and LUNAME 1..8
//                                        characters each, upper-case letters, digits, '$', '#',
//                                        '@'), the host's TCP port on 127.0.0.1 (1..65535) and a
//                                        description (0..16 printable characters; its first
//                                        character '1' marks a host of the file-server client)
// Alias and name are stored upper case. An unknown key, a malformed value or a duplicate alias
// or name makes the whole file CORRUPT (the error text names the line); a missing file reads as
// a stopped node without partners.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hvx::sna {

enum class NodeState { STOPPED, ACTIVE, PENDING };

inline constexpr std::uint32_t kDefaultReceiveTimeoutSeconds = 300;
inline constexpr std::uint32_t kMaxReceiveTimeoutSeconds = 86400;

struct PartnerLu {
  std::string alias;        // e.g. "MXHOST1"
  std::string fqName;       // e.g. "HVXNET.MXHOST1"
  std::uint16_t port = 0;   // where the host listens on 127.0.0.1
  std::string description;  // e.g. "1 MX/770 host"
};

struct NodeConfig {
  NodeState state = NodeState::STOPPED;
  unsigned pendingQueries = 0;
  bool startFails = false;
  std::string activeConfiguration;
  std::vector<PartnerLu> partners;
  std::uint32_t receiveTimeoutSeconds = kDefaultReceiveTimeoutSeconds;

  // A name with a '.' is looked up as a fully qualified name, any other as an alias; case does
  // not matter. Null when the node has no such partner.
  const PartnerLu* findPartner(std::string_view name) const;
};

enum class NodeResult { OK, MISSING, CORRUPT, WRITE_FAILED };

// "<workstation root>/sna/node.cfg"
std::filesystem::path nodeConfigPath();

// Parses the text of a node configuration. On CORRUPT, error (when given) says which line and why.
NodeResult parseNodeConfig(std::string_view text, NodeConfig& out, std::string* error = nullptr);
// The text of a configuration, as writeNodeConfig stores it.
std::string formatNodeConfig(const NodeConfig& config);

// Reads the workstation's node configuration; MISSING leaves out as a stopped node without
// partners.
NodeResult readNodeConfig(NodeConfig& out, std::string* error = nullptr);
// Replaces the file atomically (a reader sees the old or the new content, never a mix).
// CORRUPT when the configuration itself is not valid (checked as parseNodeConfig checks).
NodeResult writeNodeConfig(const NodeConfig& config);
// Read, change and write under the node's lock file, so concurrent changes from several
// processes are never lost. change answers false to write nothing. A MISSING file starts from a
// stopped node without partners; a CORRUPT one is not changed.
NodeResult updateNodeConfig(const std::function<bool(NodeConfig&)>& change);

}  // namespace hvx::sna
