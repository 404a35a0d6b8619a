// A DX cluster session (cluster.h): one connection at a time, waited on in
// short slices, so that the operator's commands, the prompt's pause, the
// keepalive and a stop are each seen within a tenth of a second.
#include "cluster.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>

#include "platform/net.h"
#include "platform/platform.h"

namespace zarv::station::core {

namespace net = platform::net;

namespace {

constexpr unsigned char iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250,
                        se = 240;
constexpr int slice_ms = 100;
constexpr int longest_pause_ms = 60000;
constexpr int steady_ms = 60000;  // a connection this old was no failed attempt
constexpr int send_ms = 10000;
constexpr int bye_wait_ms = 2000;  // for the node's last words after bye
constexpr int login_wait_ms = 5000;

using clock = std::chrono::steady_clock;

long ms_since(clock::time_point then) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - then).count());
}

// Whether a partial line is a login prompt: "login:", "call:", "Please
// enter your call:", "callsign:", in any case, blanks after it.
bool login_prompt(std::string_view partial) {
    std::string end;
    const std::size_t last = partial.find_last_not_of(" \t");
    if (last == std::string_view::npos) {
        return false;
    }
    for (char c : partial.substr(0, last + 1)) {
        end += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char *prompt : {"login:", "call:", "callsign:", "call sign:"}) {
        const std::string_view p(prompt);
        if (end.size() >= p.size() && end.compare(end.size() - p.size(), p.size(), p) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void telnet_filter::take(std::string_view bytes, std::string &text, std::string &answer) {
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        switch (state_) {
            case state::text:
                if (b == iac) {
                    state_ = state::command;
                } else {
                    text += byte;
                }
                break;
            case state::command:
                state_ = state::text;
                if (b == iac) {
                    text += byte;
                } else if (b >= will && b <= dont) {
                    verb_ = b;
                    state_ = state::option;
                } else if (b == sb) {
                    state_ = state::sub;
                }  // NOP, GA and the other one-byte commands: nothing to show
                break;
            case state::option: {
                state_ = state::text;
                // WONT and DONT need no answer: the option is off already.
                const int asked = verb_ == do_ ? 0 : verb_ == will ? 1 : -1;
                if (asked >= 0 && !refused_[asked][b]) {
                    refused_[asked][b] = true;
                    answer += static_cast<char>(iac);
                    answer += static_cast<char>(asked == 0 ? wont : dont);
                    answer += byte;
                }
                break;
            }
            case state::sub:
                state_ = b == iac ? state::sub_command : state::sub;
                break;
            case state::sub_command:
                state_ = b == se ? state::text : state::sub;
                break;
        }
    }
}

namespace {

class session {
public:
    session(spot_list &list, const cluster_options &options, streams::input *commands,
            streams::output &out, const cluster_note &note)
        : list_(list), options_(options), commands_(commands), out_(out), note_(note) {}

    cluster_counts run();

private:
    enum class ending { node_closed, input_ended, stopped };
    ending serve();
    bool connect(std::string &error);
    void take(std::string_view bytes);
    void answer_line();
    void show_partial();
    void end_prompt();
    bool send(std::string_view bytes);
    bool pass_commands();
    bool stop_or_end();
    bool pause(int ms);
    void say_bye();
    void tell(const std::string &text) {
        if (note_) {
            note_(text);
        }
    }

    spot_list &list_;
    const cluster_options &options_;
    streams::input *commands_;
    streams::output &out_;
    const cluster_note &note_;
    net::address address_;
    net::socket node_;
    telnet_filter telnet_;
    cluster_counts counts_;
    std::deque<std::string> waiting_;  // commands typed while no node listens
    bool input_ended_ = false;
    // The line being received, how much of it is shown, the byte that would
    // end the line before it (LF after CR, CR after LF), and whether the
    // login prompt was answered on this connection.
    std::string partial_;
    std::size_t shown_ = 0;
    char paired_ = 0;
    bool logged_in_ = false;
    bool whole_line_ = false;  // this connection brought a whole line
    clock::time_point last_byte_, last_sent_, connected_at_;
    std::string text_, answer_;
};

bool session::send(std::string_view bytes) {
    std::string error;
    if (!node_.is_open() || !node_.send_all(bytes, send_ms, error)) {
        return false;
    }
    last_sent_ = clock::now();
    return true;
}

void session::answer_line() {
    ++counts_.lines;
    whole_line_ = true;
    const calls_row::kind what = list_.answer(partial_, text_, options_.filter);
    counts_.spots += what != calls_row::skipped;
    counts_.found += what == calls_row::found;
    // A line whose start was shown as a prompt: only the rest, unless it
    // was a spot and is shown whole, answered.
    if (shown_ > 0 && what == calls_row::skipped && list_.passes_through()) {
        text_ = partial_.size() > shown_ ? partial_.substr(shown_) + "\n" : std::string();
    }
    out_.write(text_);
    partial_.clear();
    shown_ = 0;
}

void session::show_partial() {
    if (partial_.size() > shown_ && list_.passes_through()) {
        out_.write(std::string_view(partial_).substr(shown_));
        out_.write("\n");
        out_.send_now();
    }
    shown_ = partial_.size();
}

// A line ends at CR or LF at once (the node's prompt comes after it); the
// other byte of a CR LF or LF CR pair, or the NUL telnet puts after a bare
// CR, belongs to that end.
void session::take(std::string_view bytes) {
    text_.clear();
    answer_.clear();
    std::string clean;
    telnet_.take(bytes, clean, answer_);
    if (!answer_.empty()) {
        send(answer_);
    }
    for (const char c : clean) {
        if (paired_ != 0 && (c == paired_ || (paired_ == '\n' && c == '\0'))) {
            paired_ = 0;
            continue;
        }
        paired_ = 0;
        if (c == '\r' || c == '\n') {
            answer_line();
            paired_ = c == '\r' ? '\n' : '\r';
        } else {
            partial_ += c;
            if (partial_.size() > longest_line) {
                answer_line();  // passed through in pieces, never held whole
            }
        }
    }
    out_.send_now();
    if (!logged_in_ && login_prompt(partial_)) {
        show_partial();
        logged_in_ = true;
        send(options_.call + "\r\n");
        end_prompt();
    }
}

// What is typed after a prompt ends its line, as a terminal's echo would:
// the node's answer starts a line of its own (a listing line read whole),
// not the prompt's rest.
void session::end_prompt() {
    if (!partial_.empty() && shown_ == partial_.size()) {
        partial_.clear();
        shown_ = 0;
        paired_ = 0;
    }
}

// The commands typed so far, each passed on as a line (CR LF); false once
// the input has ended.
bool session::pass_commands() {
    std::string line;
    while (commands_ != nullptr && !input_ended_ && commands_->line_ready()) {
        if (!commands_->next_line(line)) {
            input_ended_ = true;
            break;
        }
        waiting_.push_back(line);
    }
    // Not before the login: a command typed early would be taken for the
    // call (a node with no login prompt gets them after a few seconds).
    const bool ready = logged_in_ || ms_since(connected_at_) >= login_wait_ms;
    while (!waiting_.empty() && node_.is_open() && ready) {
        if (!send(waiting_.front() + "\r\n")) {
            break;
        }
        ++counts_.commands;
        waiting_.pop_front();
        end_prompt();
    }
    return !input_ended_;
}

bool session::stop_or_end() {
    counts_.stopped_by = platform::stop_asked();
    return counts_.stopped_by != 0 || !pass_commands();
}

// A pause between attempts, in slices; false when a stop or the end of the
// commands ends the session meanwhile.
bool session::pause(int ms) {
    const clock::time_point start = clock::now();
    while (ms_since(start) < ms) {
        if (stop_or_end()) {
            return false;
        }
        platform::pause_ms(std::min<long>(slice_ms, ms - ms_since(start)));
    }
    return !stop_or_end();
}

bool session::connect(std::string &error) {
    if (!node_.connect(address_, options_.connect_timeout_ms, error)) {
        return false;
    }
    ++counts_.connections;
    telnet_ = telnet_filter();
    partial_.clear();
    shown_ = 0;
    paired_ = 0;
    logged_in_ = whole_line_ = false;
    connected_at_ = last_byte_ = last_sent_ = clock::now();
    tell("connected to " + options_.address);
    return true;
}

// Bytes from the node until it closes, the commands end or a stop comes.
session::ending session::serve() {
    char room[4096];
    for (;;) {
        if (stop_or_end()) {
            return counts_.stopped_by != 0 ? ending::stopped : ending::input_ended;
        }
        long wait = slice_ms;
        const bool pending = partial_.size() > shown_;
        if (pending) {
            wait = std::clamp<long>(options_.prompt_wait_ms - ms_since(last_byte_), 0, wait);
        }
        std::size_t got = 0;
        std::string error;
        const net::outcome o = node_.receive(room, sizeof room, static_cast<int>(wait), got, error);
        if (o == net::outcome::data) {
            last_byte_ = clock::now();
            take(std::string_view(room, got));
        } else if (o != net::outcome::quiet) {
            return ending::node_closed;
        } else if (pending && ms_since(last_byte_) >= options_.prompt_wait_ms) {
            show_partial();
        }
        if (options_.keepalive_seconds > 0 &&
            ms_since(last_sent_) >= options_.keepalive_seconds * 1000L && !send("\r\n")) {
            return ending::node_closed;
        }
    }
}

// bye, then what the node still says until it closes (a short while at
// most), then the connection closed.
void session::say_bye() {
    if (send("bye\r\n")) {
        const clock::time_point start = clock::now();
        char room[4096];
        std::size_t got = 0;
        std::string error;
        while (ms_since(start) < bye_wait_ms &&
               node_.receive(room, sizeof room, slice_ms, got, error) != net::outcome::closed) {
            if (got > 0) {
                take(std::string_view(room, got));
            }
            if (error.size() > 0) {
                break;
            }
        }
    }
    if (!partial_.empty()) {
        show_partial();
    }
    node_.close();
}

cluster_counts session::run() {
    std::string error;
    if (!net::read_address(options_.address, nullptr, address_, error)) {
        throw bad_address(error);
    }
    int failed = 0;
    int pause_ms = std::max(1, options_.first_pause_ms);
    for (;;) {
        const clock::time_point start = clock::now();
        bool steady = false;
        if (connect(error)) {
            const ending end = serve();
            if (end != ending::node_closed) {
                say_bye();
                out_.send_now();
                return counts_;
            }
            node_.close();
            if (!partial_.empty()) {
                show_partial();
            }
            error = "the node closed the connection";
            steady = ms_since(start) >= steady_ms;
        }
        failed = whole_line_ && counts_.connections > 0 ? 0 : failed + 1;
        whole_line_ = false;
        if (steady) {
            pause_ms = std::max(1, options_.first_pause_ms);
        }
        if (options_.retries >= 0 && failed >= options_.retries) {
            throw cluster_gave_up("gave up after " + std::to_string(failed) + " failed " +
                                  (failed == 1 ? "attempt" : "attempts in a row") + ": " + error);
        }
        tell(error + "; again in " + std::to_string((pause_ms + 999) / 1000) + " s");
        out_.send_now();
        if (!pause(pause_ms)) {
            return counts_;
        }
        pause_ms = std::min(pause_ms * 2, longest_pause_ms);
    }
}

}  // namespace

cluster_counts run_cluster(spot_list &list, const cluster_options &options,
                           streams::input *commands, streams::output &out,
                           const cluster_note &note) {
    struct watching {
        watching() { platform::watch_stops(); }
        ~watching() { platform::unwatch_stops(); }
    } stops;
    return session(list, options, commands, out, note).run();
}

}  // namespace zarv::station::core
