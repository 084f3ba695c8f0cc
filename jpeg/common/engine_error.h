// A fatal path for callers that must survive a fatal engine message: the
// `raise_fatal` operation below throws an EngineError carrying the message
// code and its formatted text instead of ending the process.
//
//     ErrorManager errors;
//     record.error_manager = init_error_manager(&errors);
//     errors.raise_fatal = throw_engine_error;
//     try { ... } catch (const EngineError& e) { destroy_codec(&record); ... }
//
// Everything the engine holds lives in the record's pools, so destroy_codec
// (or abort_codec, to reuse the record) after the catch releases all of it.
#pragma once

#include <stdexcept>
#include <string>

#include "engine_types.h"

namespace zendra::jpeg {

class EngineError : public std::runtime_error {
  public:
    EngineError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Composes the current message and throws it; never returns.
[[noreturn]] void throw_engine_error(CodecCommon* record);

} // namespace zendra::jpeg
