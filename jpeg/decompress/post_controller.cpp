// The post-processing controller. One-pass quantising upsamples into a
// strip buffer and quantises each strip into the output; two-pass
// quantising upsamples the whole image into an array during the prescan
// (the quantiser only counts colours) and quantises from it in the final
// pass, where no upsampler runs and the bottom of the image is tested here.
#include "jpeg/decompress/post_controller.h"

#include <algorithm>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/row_room.h"

namespace zendra::jpeg {

namespace {

struct PostController {
    PostProcessController controller; // first, so `post_processor` points at it
    VirtualSampleArray* full_image;   // two-pass quantising only
    SampleArray strip_buffer;         // the strip buffer or the current strip of full_image
    uint32_t strip_height;
    uint32_t starting_row; // image row of the strip's first row
    uint32_t next_row;     // next row to fill or empty within the strip
};

PostController* post_of(DecompressRecord* record) {
    return reinterpret_cast<PostController*>(record->post_processor);
}

SampleArray access_strip(DecompressRecord* record, PostController* post, bool writable) {
    return record->memory_manager->access_virtual_sample_array(
        record, post->full_image, post->starting_row, post->strip_height, writable);
}

void advance_strip(PostController* post) {
    if (post->next_row >= post->strip_height) {
        post->starting_row += post->strip_height;
        post->next_row = 0;
    }
}

void post_process_direct(DecompressRecord* record, SampleImage input, uint32_t* input_group_counter,
                         uint32_t input_groups_available, SampleArray output_rows,
                         uint32_t* output_row_counter, uint32_t output_rows_available) {
    PostController* post = post_of(record);
    const uint32_t max_rows =
        std::min(rows_of_room(*output_row_counter, output_rows_available), post->strip_height);
    uint32_t rows = 0;
    record->upsampler->upsample_rows(record, input, input_group_counter, input_groups_available,
                                     post->strip_buffer, &rows, max_rows);
    if (rows == 0)
        return;
    record->colour_quantizer->quantize_rows(
        record, post->strip_buffer, output_rows + *output_row_counter, static_cast<int>(rows));
    *output_row_counter += rows;
}

void post_process_prescan(DecompressRecord* record, SampleImage input,
                          uint32_t* input_group_counter, uint32_t input_groups_available,
                          SampleArray, uint32_t* output_row_counter, uint32_t) {
    PostController* post = post_of(record);
    if (post->next_row == 0)
        post->strip_buffer = access_strip(record, post, true);
    const uint32_t first = post->next_row;
    record->upsampler->upsample_rows(record, input, input_group_counter, input_groups_available,
                                     post->strip_buffer, &post->next_row, post->strip_height);
    if (post->next_row > first) {
        const uint32_t added = post->next_row - first;
        record->colour_quantizer->quantize_rows(record, post->strip_buffer + first, nullptr,
                                                static_cast<int>(added));
        *output_row_counter += added; // progress for the caller, though nothing is output
    }
    advance_strip(post);
}

void post_process_second_pass(DecompressRecord* record, SampleImage, uint32_t*, uint32_t,
                              SampleArray output_rows, uint32_t* output_row_counter,
                              uint32_t output_rows_available) {
    PostController* post = post_of(record);
    if (post->next_row == 0)
        post->strip_buffer = access_strip(record, post, false);
    // Rows left in the strip, in the caller's room and in the image below
    // the strip's next row.
    const uint64_t next_image_row = uint64_t{post->starting_row} + post->next_row;
    const uint32_t left_in_image = next_image_row < record->out_height
                                       ? static_cast<uint32_t>(record->out_height - next_image_row)
                                       : 0;
    const uint32_t n =
        std::min({post->strip_height - post->next_row,
                  rows_of_room(*output_row_counter, output_rows_available), left_in_image});
    if (n == 0)
        return;
    record->colour_quantizer->quantize_rows(record, post->strip_buffer + post->next_row,
                                            output_rows + *output_row_counter, static_cast<int>(n));
    *output_row_counter += n;
    post->next_row += n;
    advance_strip(post);
}

void begin_post_pass(DecompressRecord* record, BufferMode mode) {
    PostController* post = post_of(record);
    switch (mode) {
    case BufferMode::pass_through:
        if (record->reduce_colours) {
            post->controller.process_rows = post_process_direct;
            // A two-pass array quantised in one pass: its first strip serves.
            if (post->strip_buffer == nullptr)
                post->strip_buffer = access_strip(record, post, true);
        } else {
            post->controller.process_rows = record->upsampler->upsample_rows;
        }
        break;
    case BufferMode::crank_output:
        if (post->full_image == nullptr)
            raise_error(record, message_bad_buffer_mode);
        post->controller.process_rows = post_process_second_pass;
        break;
    case BufferMode::save_and_pass:
        if (post->full_image == nullptr)
            raise_error(record, message_bad_buffer_mode);
        post->controller.process_rows = post_process_prescan;
        break;
    default:
        raise_error(record, message_bad_buffer_mode);
    }
    post->starting_row = 0;
    post->next_row = 0;
}

} // namespace

void init_post_controller(DecompressRecord* record, bool two_pass) {
    MemoryManager* memory = record->memory_manager;
    auto* post = static_cast<PostController*>(
        memory->allocate_small(record, image_pool, sizeof(PostController)));
    zero_memory(post, sizeof(PostController));
    post->controller.begin_pass = begin_post_pass;
    record->post_processor = &post->controller;

    if (!record->reduce_colours)
        return;
    post->strip_height = static_cast<uint32_t>(record->max_v_sampling);
    const uint32_t width =
        record->out_width * static_cast<uint32_t>(record->colour_component_count);
    if (two_pass) {
        const uint32_t rows = static_cast<uint32_t>(round_up_to_multiple(
            static_cast<int>(record->out_height), static_cast<int>(post->strip_height)));
        post->full_image = memory->request_virtual_sample_array(record, image_pool, false, width,
                                                                rows, post->strip_height);
    } else {
        post->strip_buffer =
            memory->allocate_sample_rows(record, image_pool, width, post->strip_height);
    }
}

} // namespace zendra::jpeg
