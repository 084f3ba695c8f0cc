// The statistics areas both arithmetic coders keep; see the header.
#include "jpeg/common/arithmetic_model.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {} // namespace

uint8_t* zeroed_statistics_area(CodecCommon* record, uint8_t** slots, int table, int size) {
    // The range check has to come before `slots` is indexed.
    if (table < 0 || table >= arith_table_count)
        raise_error(record, message_no_arithmetic_table, {table});
    // A filled slot is reused without comparing sizes, so a table must keep the same size while
    // its area lives.
    if (slots[table] == nullptr)
        slots[table] = static_cast<uint8_t*>(
            record->memory_manager->allocate_small(record, image_pool, static_cast<size_t>(size)));
    // Runs on reuse as well, so each call restarts the table's statistics.
    zero_memory(slots[table], static_cast<size_t>(size));
    return slots[table];
}

} // namespace zendra::jpeg
