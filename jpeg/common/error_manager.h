// The engine's error manager: numbered messages (named in engine_messages.h)
// with up to eight integer parameters or one string, formatted from the
// message table.
//
// Raising a message: `raise_error` (fatal, never returns), `report_warning`
// (counted, the first one printed) and `report_trace` (printed when the trace
// threshold reaches its level).
//
// A caller may replace `raise_fatal` with its own operation that throws a C++
// exception (see engine_error.h) instead of ending the process; all engine
// memory lives in the record's pools, so `destroy_codec` after the catch
// releases everything.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine_messages.h"
#include "engine_types.h"

namespace zendra::jpeg {

inline constexpr int message_buffer_size = 200; // room `compose` may fill
inline constexpr int message_param_count = 8;
inline constexpr int message_text_size = 80; // string parameter with its terminator

union MessageParams {
    int integers[message_param_count];
    char text[message_text_size];
};

struct ErrorManager {
    // Reports a fatal error; must never return into the engine.
    using RaiseFatal = void (*)(CodecCommon* record);
    // Level -1: a warning; level 0 and above: a trace message.
    using Report = void (*)(CodecCommon* record, int level);
    using Print = void (*)(CodecCommon* record);
    // Formats the current message into `buffer` (message_buffer_size bytes).
    using Compose = void (*)(CodecCommon* record, char* buffer);
    using Reset = void (*)(CodecCommon* record);

    RaiseFatal raise_fatal;
    Report report;
    Print print;
    Compose compose;
    Reset reset;

    int message_code;
    MessageParams message_params;
    int trace_threshold;
    int warning_count;
    const char* const* message_table;
    int last_message_code;
    const char* const* addon_table; // the caller's own texts, or null
    int first_addon_code;
    int last_addon_code;
};

// Codes 0..127 followed by a null entry.
extern const char* const engine_message_table[last_engine_message + 2];

// Installs the default operations and clears the message state; returns the
// manager so it can be stored into `error_manager` in one step.
ErrorManager* init_error_manager(ErrorManager* manager);

// The default operations.
void fail_with_message(CodecCommon* record);
void report_message(CodecCommon* record, int level);
void print_message_line(CodecCommon* record);
void compose_message(CodecCommon* record, char* buffer);
void reset_message_counts(CodecCommon* record);

// Sets the message code and integer parameters (unused ones become 0).
void set_message(CodecCommon* record, int code, std::initializer_list<int> params);
// Sets the message code and the string parameter, cut to 79 characters and
// always terminated.
void set_message_text(CodecCommon* record, int code, const char* text);

// Calls the manager's `raise_fatal` for the message already set. If a
// replaced operation wrongly returns, the process is aborted: the engine must
// not continue past a fatal error.
[[noreturn]] void raise_current_message(CodecCommon* record);

[[noreturn]] inline void raise_error(CodecCommon* record, int code,
                                     std::initializer_list<int> params = {}) {
    set_message(record, code, params);
    raise_current_message(record);
}

[[noreturn]] inline void raise_error_text(CodecCommon* record, int code, const char* text) {
    set_message_text(record, code, text);
    raise_current_message(record);
}

void report_warning(CodecCommon* record, int code, std::initializer_list<int> params = {});
void report_trace(CodecCommon* record, int level, int code, std::initializer_list<int> params = {});

} // namespace zendra::jpeg
