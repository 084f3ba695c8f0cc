// The defaults set when the first scan header has been read: the guess of
// the stream's colour space from its component count, its JFIF or Adobe
// marker and its component ids, and the output parameters.
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/decompress_api.h"

namespace zendra::jpeg {

namespace {

// The evidence is taken in a fixed order: JFIF marker, Adobe marker, component ids. A JFIF marker
// settles it even when an Adobe marker is present too.
ColourSpace guess_three_component_space(DecompressRecord* record) {
    if (record->seen_jfif)
        return ColourSpace::ycbcr;
    if (record->seen_adobe) {
        const int transform = record->adobe_colour_transform;
        if (transform == 0)
            return ColourSpace::rgb;
        // An unknown transform value is only warned about and then treated like 1.
        if (transform != 1)
            report_warning(record, message_unknown_adobe_transform, {transform});
        return ColourSpace::ycbcr;
    }
    const int id0 = record->components[0].id;
    const int id1 = record->components[1].id;
    const int id2 = record->components[2].id;
    // Ids count only when neither marker was seen. Ids 1, 2, 3 mean YCbCr and the letters R, G, B
    // mean RGB; other ids are traced and taken as YCbCr.
    if (id0 == 1 && id1 == 2 && id2 == 3)
        return ColourSpace::ycbcr;
    if (id0 == 'R' && id1 == 'G' && id2 == 'B')
        return ColourSpace::rgb;
    report_trace(record, 1, message_unknown_component_ids, {id0, id1, id2});
    return ColourSpace::ycbcr;
}

// Without an Adobe marker the data is taken as plain CMYK. With one, only transform 0 means CMYK;
// a value other than 0 or 2 draws a warning and still gives YCCK.
ColourSpace guess_four_component_space(DecompressRecord* record) {
    if (!record->seen_adobe || record->adobe_colour_transform == 0)
        return ColourSpace::cmyk;
    if (record->adobe_colour_transform != 2)
        report_warning(record, message_unknown_adobe_transform, {record->adobe_colour_transform});
    return ColourSpace::ycck;
}

// The output space follows from the component count alone, so a three-component stream gets RGB
// output whether it was coded as YCbCr or RGB. Counts other than 1, 3 and 4 leave both spaces
// unknown.
void guess_colour_spaces(DecompressRecord* record) {
    switch (record->component_count) {
    case 1:
        record->coded_colour_space = ColourSpace::greyscale;
        record->output_colour_space = ColourSpace::greyscale;
        break;
    case 3:
        record->coded_colour_space = guess_three_component_space(record);
        record->output_colour_space = ColourSpace::rgb;
        break;
    case 4:
        record->coded_colour_space = guess_four_component_space(record);
        record->output_colour_space = ColourSpace::cmyk;
        break;
    default:
        record->coded_colour_space = ColourSpace::unknown;
        record->output_colour_space = ColourSpace::unknown;
        break;
    }
}

} // namespace

// Overwrites all the parameters below without looking at their old values, so a caller's own
// choices must be made after this call and before begin_decompression acts on them.
void set_decompression_defaults(DecompressRecord* record) {
    guess_colour_spaces(record);
    record->scale_numerator = 1;
    record->scale_denominator = 1;
    record->display_gamma = 1.0;
    // With both flags off, begin_decompression prepares the output pass itself and ends in
    // state_returning_rows.
    record->buffered_mode = false;
    record->raw_output = false;
    record->dct_kind = DctMethod::accurate_integer;
    record->triangle_upsampling = true;
    record->interblock_smoothing = true;
    record->reduce_colours = false;
    record->dithering = DitherMode::error_diffusion;
    record->two_pass_quantizing = true;
    record->desired_colour_count = 256;
    record->colour_map = nullptr;
    record->allow_one_pass_quantizer = false;
    record->allow_external_colour_map = false;
    record->allow_two_pass_quantizer = false;
}

} // namespace zendra::jpeg
