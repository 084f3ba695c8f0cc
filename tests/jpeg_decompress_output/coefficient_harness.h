// Stand-ins for the modules around the coefficient controller: an entropy
// decoder that writes a code naming each block's component and position
// into its DC, an input controller whose consume operation a test chooses,
// and an inverse DCT manager whose kernels only record what they are given.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg::output_test {

struct KernelCall {
    int component;
    std::array<Coefficient, 64> coefficients;
    SampleArray rows;
    uint32_t column;
    uint32_t input_mcu_row;
    uint32_t output_mcu_row;
};

// The DC code of the block in block row `by`, column `bx` of component `ci`.
inline Coefficient block_code(int ci, uint32_t bx, uint32_t by) {
    return static_cast<Coefficient>(ci * 4096 + by * 64 + bx);
}

struct CoefficientHarness {
    EntropyDecoder decoder{};
    InputController input{};
    InverseDctManager idct{};

    std::function<bool(DecompressRecord*, BlockRow*)> decode;
    std::function<int(DecompressRecord*)> consume;
    std::function<void(DecompressRecord*)> end_scan;
    int end_scan_calls = 0;
    int consume_calls = 0;
    int consume_limit = 1000; // a wait loop that runs past it is a hang
    std::vector<KernelCall> calls;

    static CoefficientHarness* of(const DecompressRecord* record) {
        return static_cast<CoefficientHarness*>(record->user_data);
    }

    void install(DecompressRecord* record) {
        record->user_data = this;
        decoder.decode_mcu_blocks = [](DecompressRecord* r, BlockRow* blocks) {
            return of(r)->decode(r, blocks);
        };
        input.consume = [](DecompressRecord* r) {
            CoefficientHarness* h = of(r);
            if (++h->consume_calls > h->consume_limit)
                throw std::runtime_error("input consumed without end");
            return h->consume(r);
        };
        input.end_scan = [](DecompressRecord* r) {
            CoefficientHarness* h = of(r);
            ++h->end_scan_calls;
            if (h->end_scan)
                h->end_scan(r);
        };
        for (auto& kernel : idct.kernels)
            kernel = [](const DecompressRecord* r, const ComponentInfo* c, const Coefficient* coef,
                        SampleArray rows, uint32_t column) {
                KernelCall call{c->index, {}, rows, column, r->input_mcu_row, r->output_mcu_row};
                std::copy(coef, coef + 64, call.coefficients.begin());
                of(r)->calls.push_back(call);
            };
        record->entropy_decoder = &decoder;
        record->input_controller = &input;
        record->inverse_dct = &idct;
    }
};

// A decoder for the scan set up in the record: MCU n of the scan (counted
// by `mcus`, which a failed decode does not advance) gets the block codes of
// its blocks' positions.
inline bool decode_block_codes(DecompressRecord* record, BlockRow* blocks, uint32_t* mcus) {
    const uint32_t mcu_x = *mcus % record->mcu_columns;
    const uint32_t mcu_y = *mcus / record->mcu_columns;
    int b = 0;
    for (int si = 0; si < record->scan_component_count; ++si) {
        const ComponentInfo* c = record->scan_components[si];
        for (int y = 0; y < c->mcu_block_rows; ++y)
            for (int x = 0; x < c->mcu_block_columns; ++x, ++b)
                (*blocks[b])[0] = block_code(c->index, mcu_x * c->mcu_block_columns + x,
                                             mcu_y * c->mcu_block_rows + y);
    }
    ++*mcus;
    return true;
}

} // namespace zendra::jpeg::output_test
