// Marker codes: the byte after 0xFF that starts each marker of a stream.
// The marker reader and the marker writer share these names.
#pragma once

namespace zendra::jpeg {

enum MarkerCode : int {
    marker_sof0 = 0xC0, // baseline
    marker_sof1 = 0xC1, // extended sequential, Huffman
    marker_sof2 = 0xC2, // progressive, Huffman
    marker_sof3 = 0xC3,
    marker_dht = 0xC4,
    marker_sof5 = 0xC5,
    marker_sof6 = 0xC6,
    marker_sof7 = 0xC7,
    marker_jpg = 0xC8,
    marker_sof9 = 0xC9,  // extended sequential, arithmetic
    marker_sof10 = 0xCA, // progressive, arithmetic
    marker_sof11 = 0xCB,
    marker_dac = 0xCC,
    marker_sof13 = 0xCD,
    marker_sof14 = 0xCE,
    marker_sof15 = 0xCF,
    marker_rst0 = 0xD0, // RST0..RST7 are 0xD0..0xD7
    marker_rst7 = 0xD7,
    marker_soi = 0xD8,
    marker_eoi = 0xD9,
    marker_sos = 0xDA,
    marker_dqt = 0xDB,
    marker_dnl = 0xDC,
    marker_dri = 0xDD,
    marker_app0 = 0xE0, // APP0..APP15 are 0xE0..0xEF
    marker_app12 = 0xEC,
    marker_app14 = 0xEE,
    marker_com = 0xFE,
    marker_tem = 0x01,
};

} // namespace zendra::jpeg
