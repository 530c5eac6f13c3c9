/*
 * Packs a row's texts into one block: kColumnCount uint32 running ends, then the texts end to end.
 * A text is located by its own end and the end of the column before it. Any change rebuilds the
 * whole block, a copy duplicates it, and equality compares its bytes.
 */
#include "inventory/ListRow.h"

#include <cstring>

namespace hl {

RowCells::RowCells(const Views& texts) {
    size_t size = 0;
    for (const std::string_view text : texts) {
        size += text.size();
    }
    // A row whose texts are all empty gets no block, and operator[] and BlockSize read a missing
    // block as every text empty.
    if (size == 0) {
        return;
    }
    // The block is left uninitialized because every byte is written below: the header by the end
    // stores, the texts by memcpy.
    m_block = std::make_unique_for_overwrite<char[]>(kHeaderSize + size);
    char* out = m_block.get() + kHeaderSize;
    End end = 0;
    for (size_t column = 0; column < kColumnCount; ++column) {
        // An empty view may hold no pointer at all (the texts of a fresh row): copy nothing.
        if (!texts[column].empty()) {
            std::memcpy(out, texts[column].data(), texts[column].size());
            out += texts[column].size();
        }
        // Ends are cumulative: texts "TCP", "12", then empties give ends 3, 5, 5, … and column 1
        // spans bytes [3, 5) of the texts.
        end += static_cast<End>(texts[column].size());
        // memcpy, because the ends sit in a char block with no alignment promised for uint32_t.
        std::memcpy(m_block.get() + column * sizeof(End), &end, sizeof(End));
    }
}

RowCells::RowCells(const RowTexts& texts) : RowCells(ViewsOf(texts)) {}

RowCells::Views RowCells::ViewsOf(const RowTexts& texts) {
    Views views;
    for (size_t column = 0; column < kColumnCount; ++column) {
        views[column] = texts[column];
    }
    return views;
}

RowCells::RowCells(const RowCells& other) {
    if (other.m_block) {
        const size_t size = other.BlockSize();
        m_block = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(m_block.get(), other.m_block.get(), size);
    }
}

RowCells& RowCells::operator=(const RowCells& other) {
    // Self-assignment is skipped; otherwise a fresh copy is made and moved in.
    if (this != &other) {
        *this = RowCells(other);
    }
    return *this;
}

RowCells::End RowCells::EndOf(size_t column) const {
    End end = 0;
    std::memcpy(&end, m_block.get() + column * sizeof(End), sizeof(End));
    return end;
}

size_t RowCells::BlockSize() const {
    // The last end is the total length of the texts, so the size is the header plus that.
    return m_block ? kHeaderSize + EndOf(kColumnCount - 1) : 0;
}

const std::string_view RowCells::operator[](size_t column) const {
    if (!m_block || column >= kColumnCount) {
        return {};
    }
    // Column 0 starts at 0, and every other column starts at the end of the one before it.
    const End begin = column == 0 ? 0 : EndOf(column - 1);
    return {m_block.get() + kHeaderSize + begin, EndOf(column) - begin};
}

RowCells::Views RowCells::AllTexts() const {
    Views texts;
    for (size_t column = 0; column < kColumnCount; ++column) {
        texts[column] = (*this)[column];
    }
    return texts;
}

bool RowCells::Set(size_t column, std::string_view text) {
    if (column >= kColumnCount) {
        return false;
    }
    // These views point into the current block, which must outlive the new block's construction.
    Views texts = AllTexts();
    texts[column] = text;
    // The new block is made before the old one, which the views point into, is freed.
    *this = RowCells(texts);
    return true;
}

RowTexts RowCells::Texts() const {
    RowTexts texts;
    for (size_t column = 0; column < kColumnCount; ++column) {
        texts[column] = (*this)[column];
    }
    return texts;
}

bool RowCells::operator==(const RowCells& other) const {
    // The ends and the texts together say every text: equal blocks, equal rows.
    const size_t size = BlockSize();
    // Two rows without a block have size 0 and are equal with no bytes compared.
    return size == other.BlockSize() &&
           (size == 0 || std::memcmp(m_block.get(), other.m_block.get(), size) == 0);
}

bool RowCells::operator==(const RowTexts& texts) const {
    for (size_t column = 0; column < kColumnCount; ++column) {
        if ((*this)[column] != texts[column]) {
            return false;
        }
    }
    return true;
}

} // namespace hl
