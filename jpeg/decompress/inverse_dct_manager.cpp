// The inverse DCT manager. Each component's multiplier table holds, in
// natural order, the quantisation step times 65536 / gain (the gain of the
// component's table slot, 0 meaning none), scaled as the chosen kernel
// expects: plain integers and their 16-bit copy (AccurateMultipliers) for the
// accurate kernels, times 4 a(r) a(c) for the fast 8x8 kernel,
// single-precision a(r) a(c) for the floating-point one.
//
// The integer tables are built in 64 bits and saturated at the largest int32:
// a 16-bit step with a small gain would otherwise overflow 32 bits.
#include "jpeg/decompress/inverse_dct_manager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/dct/inverse_dct_kernels.h"

namespace zendra::jpeg {

// clang-format off
const int16_t fast_idct_scales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873,  8867,  4520,
    22725, 31521, 29692, 26722, 22725, 17855, 12299,  6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585,  5906,
    19266, 26722, 25172, 22654, 19266, 15137, 10426,  5315,
    16384, 22725, 21407, 19266, 16384, 12873,  8867,  4520,
    12873, 17855, 16819, 15137, 12873, 10114,  6967,  3552,
     8867, 12299, 11585, 10426,  8867,  6967,  4799,  2446,
     4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};
// clang-format on

const double float_idct_scale_factors[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                            1.0, 0.785694958, 0.541196100, 0.275899379};

namespace {

constexpr int method_not_built = -1;

struct IdctManager {
    InverseDctManager manager; // first, so `inverse_dct` points at it
    // Per component: the method its multipliers were last built for.
    int current_methods[max_components];
};

int32_t saturate_to_int32(int64_t value) {
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// The integer step q x 65536 / g to the nearest whole number (g = 0: q).
int64_t gained_step(uint16_t q, uint16_t gain) {
    if (gain == 0)
        return q;
    return (int64_t{q} * 65536 + gain / 2) / gain;
}

void build_accurate_multipliers(const QuantTable* table, uint16_t gain, AccurateMultipliers* out) {
    for (int k = 0; k < block_size; ++k)
        out->steps[k] = saturate_to_int32(gained_step(table->values[k], gain));
    pack_accurate_multipliers(out);
}

void build_fast_multipliers(const QuantTable* table, uint16_t gain, int32_t* out) {
    for (int k = 0; k < block_size; ++k) {
        const int64_t step = saturate_to_int32(gained_step(table->values[k], gain));
        out[k] = saturate_to_int32((step * fast_idct_scales[k] + 2048) >> 12);
    }
}

void build_float_multipliers(const QuantTable* table, uint16_t gain, float* out) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int k = 8 * r + c;
            float f = static_cast<float>(table->values[k] * float_idct_scale_factors[r] *
                                         float_idct_scale_factors[c]);
            if (gain != 0)
                f = static_cast<float>(double{f} * 65536.0 / gain);
            out[k] = f;
        }
    }
}

// The kernel of the component's block size and the method its table needs.
InverseDctKernel choose_kernel(DecompressRecord* record, const ComponentInfo* component,
                               int* method) {
    const int width = component->dct_h_size;
    const int height = component->dct_v_size;
    InverseDctKernel kernel = find_inverse_dct_kernel(width, height);
    if (kernel == nullptr)
        raise_error(record, message_bad_block_size, {width, height});
    *method = static_cast<int>(DctMethod::accurate_integer);
    if (width != 8 || height != 8)
        return kernel;
    switch (record->dct_kind) {
    case DctMethod::accurate_integer:
        return inverse_dct_8x8_integer;
    case DctMethod::fast_integer:
        *method = static_cast<int>(DctMethod::fast_integer);
        return inverse_dct_8x8_fast;
    case DctMethod::floating_point:
        *method = static_cast<int>(DctMethod::floating_point);
        return inverse_dct_8x8_float;
    }
    raise_error(record, message_feature_omitted);
}

void begin_idct_pass(DecompressRecord* record) {
    auto* idct = reinterpret_cast<IdctManager*>(record->inverse_dct);
    for (int ci = 0; ci < record->component_count; ++ci) {
        ComponentInfo* component = &record->components[ci];
        int method;
        idct->manager.kernels[ci] = choose_kernel(record, component, &method);

        if (!component->needed || idct->current_methods[ci] == method)
            continue;
        const QuantTable* table = component->latched_quant_table;
        if (table == nullptr)
            continue; // built at a later pass, once the component's first scan began
        idct->current_methods[ci] = method;

        // The slot was checked when the table was latched.
        const uint16_t gain = record->extension.quant_gain[component->quant_table_index & 3];
        switch (static_cast<DctMethod>(method)) {
        case DctMethod::accurate_integer:
            build_accurate_multipliers(
                table, gain, static_cast<AccurateMultipliers*>(component->dct_multipliers));
            break;
        case DctMethod::fast_integer:
            build_fast_multipliers(table, gain, static_cast<int32_t*>(component->dct_multipliers));
            break;
        case DctMethod::floating_point:
            build_float_multipliers(table, gain, static_cast<float*>(component->dct_multipliers));
            break;
        }
    }
}

} // namespace

void init_inverse_dct(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* idct =
        static_cast<IdctManager*>(memory->allocate_small(record, image_pool, sizeof(IdctManager)));
    zero_memory(idct, sizeof(IdctManager));
    idct->manager.begin_pass = begin_idct_pass;
    record->inverse_dct = &idct->manager;

    constexpr size_t table_bytes =
        std::max(sizeof(AccurateMultipliers), block_size * sizeof(int32_t));
    static_assert(sizeof(float) == sizeof(int32_t), "all interpretations share the storage");
    for (int ci = 0; ci < record->component_count; ++ci) {
        void* table = memory->allocate_small(record, image_pool, table_bytes);
        zero_memory(table, table_bytes);
        record->components[ci].dct_multipliers = table;
        idct->current_methods[ci] = method_not_built;
    }
}

} // namespace zendra::jpeg
