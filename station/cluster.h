// A DX cluster session: a TCP connection to a node, logged in with the
// operator's call, every line the node sends answered as spots are (through
// a spot_list), the operator's commands passed on, the connection kept
// alive and made again when the node drops it (docs/commands.md, cluster).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "core.hpp"
#include "streams.h"

namespace zarv::station::core {

struct cluster_options {
    std::string address;  // the node: HOST:PORT or [V6]:PORT
    std::string call;     // the operator's call, sent at the login prompt
    // Failed attempts in a row (no connection, or one closed before the node
    // sent a whole line) before the session gives up; below 0: never.
    int retries = 10;
    // An empty line goes to the node after this long with nothing sent to
    // it: nodes log out a user idle for 10 minutes or more. 0: never.
    int keepalive_seconds = 300;
    int connect_timeout_ms = 10000;
    // The pause before the first new attempt; each one after doubles it, up
    // to a minute, until a connection has lasted a minute.
    int first_pause_ms = 1000;
    // A partial line (a prompt) is shown once the node has sent nothing more
    // for this long.
    int prompt_wait_ms = 300;
    // Which spots are shown (every one unless told).
    spot_filter filter;
};

struct cluster_counts {
    long lines = 0;  // whole lines from the node
    long spots = 0;  // of which spots
    long found = 0;  // of which with a country
    int connections = 0;
    int commands = 0;    // lines passed on from the commands input
    int stopped_by = 0;  // the stop's signal number, when one ended it
};

// The session gave up: the node could not be reached `retries` times in a
// row. what() says so, with the last reason.
struct cluster_gave_up : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the session tells as it goes ("connected to ...", "the node closed
// the connection; again in 2 s"), for a host's standard error.
using cluster_note = std::function<void(const std::string &)>;

// Runs a session until `commands` (null: none) ends, or a stop (SIGINT,
// SIGTERM) comes, then says bye to the node. Every line the node sends goes
// through `list` into `out`, which is written as it comes. Throws
// cluster_gave_up, bad_address (an address that cannot be read) or
// std::runtime_error (the commands input or the output failed).
cluster_counts run_cluster(spot_list &list, const cluster_options &options,
                           streams::input *commands, streams::output &out,
                           const cluster_note &note);

struct bad_address : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Telnet's negotiation taken out of what a node sends: IAC IAC is a 0xFF
// byte, every other IAC sequence is dropped. A node's DO or WILL is refused
// (WONT, DONT) once per option: the session is a plain line-by-line one,
// and a node that waits for an answer to its offer is not left waiting.
class telnet_filter {
public:
    // The text of `bytes` is appended to `text`, the refusals to send to
    // `answer`. A sequence may be cut between calls.
    void take(std::string_view bytes, std::string &text, std::string &answer);

private:
    enum class state { text, command, option, sub, sub_command };
    state state_ = state::text;
    unsigned char verb_ = 0;
    bool refused_[2][256] = {};  // [0]: DO answered, [1]: WILL answered
};

}  // namespace zarv::station::core
