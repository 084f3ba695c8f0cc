// The throwing fatal path.
#include "jpeg/common/engine_error.h"

#include "jpeg/common/error_manager.h"

namespace zendra::jpeg {

// Composes the pending message into a local buffer, whose text EngineError copies before the stack
// unwinds.
void throw_engine_error(CodecCommon* record) {
    char text[message_buffer_size];
    record->error_manager->compose(record, text);
    throw EngineError(record->error_manager->message_code, text);
}

} // namespace zendra::jpeg
