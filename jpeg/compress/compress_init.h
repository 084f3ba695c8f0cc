// Initialisers of the compression modules. Module selection calls them once
// per compression, in a fixed order; each allocates its module from the image
// pool and hangs it on the master record. Nothing else of a module is
// reachable from outside its file.
#pragma once

#include <cstring>

#include "jpeg/common/compress_record.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

// A module record from the image pool with every byte zero, so that no slot
// ever holds garbage.
template <class Module> Module* allocate_module(CompressRecord* record) {
    void* memory = record->memory_manager->allocate_small(record, image_pool, sizeof(Module));
    std::memset(memory, 0, sizeof(Module));
    return static_cast<Module*>(memory);
}

// Creates every module and writes the start of the stream.
void select_compress_modules(CompressRecord* record);

void init_compress_master(CompressRecord* record);
// Frame size and the minimum DCT block sizes from the scale factors.
void compute_jpeg_dimensions(CompressRecord* record);
// Frame, component and MCU-row geometry; fatal on impossible parameters.
void setup_compress_geometry(CompressRecord* record);
// Checks the caller's scan script and sets `progressive`.
void validate_scan_script(CompressRecord* record);

void init_colour_converter(CompressRecord* record);
void init_downsampler(CompressRecord* record);
void init_preprocess_controller(CompressRecord* record, bool whole_image_buffer);
void init_forward_dct(CompressRecord* record);
void init_huffman_encoder(CompressRecord* record);
void init_progressive_huffman_encoder(CompressRecord* record);
void init_arithmetic_encoder(CompressRecord* record);
void init_compress_coefficient_controller(CompressRecord* record, bool whole_image_buffer);
void init_compress_main_controller(CompressRecord* record, bool whole_image_buffer);
void init_marker_writer(CompressRecord* record);

} // namespace zendra::jpeg
