// Expected entropy-coded bytes built by hand: code words from a table's
// counts and symbols (canonical codes, derived here independently), raw
// bits, the 1-bit fill and the 0x00 after every 0xFF.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg::test {

struct CodeWord {
    uint32_t code = 0;
    int length = 0;
};

inline std::vector<CodeWord> canonical_codes(const HuffmanTable& table) {
    std::vector<CodeWord> words(256);
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.counts[length]; ++i)
            words[table.symbols[index++]] = {code++, length};
        code <<= 1;
    }
    return words;
}

class BitString {
  public:
    explicit BitString(const HuffmanTable* dc = nullptr, const HuffmanTable* ac = nullptr) {
        if (dc)
            dc_ = canonical_codes(*dc);
        if (ac)
            ac_ = canonical_codes(*ac);
    }
    BitString& bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits_.push_back((value >> i) & 1);
        return *this;
    }
    BitString& dc(int symbol) { return word(dc_, symbol); }
    BitString& ac(int symbol) { return word(ac_, symbol); }
    // Completes the byte with 1-bits and appends raw bytes (a marker).
    BitString& marker(uint8_t code) {
        flush();
        bytes_.push_back(0xFF);
        bytes_.push_back(code);
        return *this;
    }
    std::vector<uint8_t> bytes() {
        flush();
        return bytes_;
    }

  private:
    std::vector<CodeWord> dc_, ac_;
    std::vector<int> bits_;
    std::vector<uint8_t> bytes_;

    BitString& word(const std::vector<CodeWord>& table, int symbol) {
        if (table.empty() || table[symbol].length == 0)
            throw std::runtime_error("no code");
        return bits(table[symbol].code, table[symbol].length);
    }
    void flush() {
        while (bits_.size() % 8 != 0)
            bits_.push_back(1);
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t j = 0; j < 8; ++j)
                byte = static_cast<uint8_t>(byte << 1 | bits_[i + j]);
            bytes_.push_back(byte);
            if (byte == 0xFF)
                bytes_.push_back(0x00);
        }
        bits_.clear();
    }
};

} // namespace zendra::jpeg::test
