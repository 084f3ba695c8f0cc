// Default operations of the error manager and the helpers engine code uses
// to raise messages.
#include "jpeg/common/error_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jpeg/common/codec_common.h"

namespace zendra::jpeg {

namespace {

// Turns a message code and its parameters into one line of text, and decides whether to print it,
// count it or end the process. Raising or reporting first stores the message in the record's error
// manager, then calls through its function pointers, so a caller can replace one step and keep the
// rest. There is a single message slot, so a text must be composed before the next message is set.
enum class FormatKind { integers, string, unsafe };

// Classifies a message text: formatted with the integer parameters, with the
// string parameter (its first conversion is %s), or not safely formattable
// with either (a caller's add-on text with other conversions). Only flags,
// a width, a precision and the conversions d i u o x X c are accepted, at
// most eight of them; a %s text may hold no other conversion.
FormatKind classify_format(const char* text) {
    int conversions = 0;
    bool string_first = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == 's' && conversions == 0) {
            string_first = true;
        } else if (*p == '\0' || std::strchr("diouxXc", *p) == nullptr) {
            // The null needs its own test because strchr also finds its set's terminator; a text
            // ending in a lone % would otherwise pass and the loop would step beyond its end.
            return FormatKind::unsafe;
        }
        ++conversions;
        if (conversions > message_param_count)
            return FormatKind::unsafe;
    }
    // A text such as "%s %d" counts two conversions and is refused, since the parameter union
    // holds a string or integers, not both.
    if (string_first)
        return conversions == 1 ? FormatKind::string : FormatKind::unsafe;
    return FormatKind::integers;
}

const char* find_message_text(ErrorManager* manager, int code) {
    if (code >= 1 && code <= manager->last_message_code)
        return manager->message_table[code];
    // Add-on entries are indexed from their own first code: if that is 1000, code 1003 reads entry
    // 3. The engine's range is tested first, so it wins an overlap.
    if (manager->addon_table != nullptr && code >= manager->first_addon_code &&
        code <= manager->last_addon_code)
        return manager->addon_table[code - manager->first_addon_code];
    return nullptr;
}

} // namespace

ErrorManager* init_error_manager(ErrorManager* manager) {
    manager->raise_fatal = fail_with_message;
    manager->report = report_message;
    manager->print = print_message_line;
    manager->compose = compose_message;
    manager->reset = reset_message_counts;
    manager->trace_threshold = 0;
    manager->warning_count = 0;
    manager->message_code = 0;
    std::memset(&manager->message_params, 0, sizeof(manager->message_params));
    manager->message_table = engine_message_table;
    manager->last_message_code = last_engine_message;
    manager->addon_table = nullptr;
    manager->first_addon_code = 0;
    manager->last_addon_code = 0;
    return manager;
}

void fail_with_message(CodecCommon* record) {
    record->error_manager->print(record);
    destroy_codec(record);
    std::exit(255);
}

void report_message(CodecCommon* record, int level) {
    ErrorManager* manager = record->error_manager;
    if (level < 0) {
        if (manager->warning_count == 0 || manager->trace_threshold >= 3)
            manager->print(record);
        // Counted even when not printed; the increment follows the test so that the first warning
        // still sees zero.
        manager->warning_count++;
    } else if (manager->trace_threshold >= level) {
        // At the default threshold of 0, level 0 messages print and level 1 messages do not.
        manager->print(record);
    }
}

void print_message_line(CodecCommon* record) {
    char buffer[message_buffer_size];
    record->error_manager->compose(record, buffer);
    std::fprintf(stderr, "%s\n", buffer);
}

void compose_message(CodecCommon* record, char* buffer) {
    ErrorManager* manager = record->error_manager;
    const int code = manager->message_code;
    const char* text = find_message_text(manager, code);
    if (text == nullptr) {
        // Entry 0 is the fallback text. The unknown code goes in as its first integer, overwriting
        // the start of any string parameter, which shares the union.
        manager->message_params.integers[0] = code;
        text = manager->message_table[0];
    }
    MessageParams& params = manager->message_params;
    switch (classify_format(text)) {
    case FormatKind::string:
        // Bounds the %s read even if the string parameter was filled to its last byte.
        params.text[message_text_size - 1] = '\0';
        std::snprintf(buffer, message_buffer_size, text, params.text);
        break;
    case FormatKind::integers: {
        const int* v = params.integers;
        // All eight values are passed whatever the text uses: surplus arguments are ignored, and
        // classify_format has refused texts that want more.
        std::snprintf(buffer, message_buffer_size, text, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                      v[7]);
        break;
    }
    case FormatKind::unsafe:
        // Printed as data, so the text's own conversions appear literally and read no arguments.
        std::snprintf(buffer, message_buffer_size, "%s", text);
        break;
    }
}

void reset_message_counts(CodecCommon* record) {
    record->error_manager->warning_count = 0;
    record->error_manager->message_code = 0;
}

void set_message(CodecCommon* record, int code, std::initializer_list<int> params) {
    ErrorManager* manager = record->error_manager;
    manager->message_code = code;
    std::memset(&manager->message_params, 0, sizeof(manager->message_params));
    int i = 0;
    for (int value : params) {
        if (i == message_param_count)
            break;
        manager->message_params.integers[i++] = value;
    }
}

void set_message_text(CodecCommon* record, int code, const char* text) {
    ErrorManager* manager = record->error_manager;
    manager->message_code = code;
    std::memset(&manager->message_params, 0, sizeof(manager->message_params));
    // strncpy adds no terminator when it cuts a long text; the zero that memset left in byte 79
    // supplies it.
    std::strncpy(manager->message_params.text, text, message_text_size - 1);
}

void raise_current_message(CodecCommon* record) {
    record->error_manager->raise_fatal(record);
    std::abort(); // a replaced raise_fatal must not return into the engine
}

void report_warning(CodecCommon* record, int code, std::initializer_list<int> params) {
    set_message(record, code, params);
    record->error_manager->report(record, -1);
}

void report_trace(CodecCommon* record, int level, int code, std::initializer_list<int> params) {
    set_message(record, code, params);
    record->error_manager->report(record, level);
}

} // namespace zendra::jpeg
