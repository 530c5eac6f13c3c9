/*
 * Measures the pixel width of a cell text in one font. Each printable ASCII character's advance is
 * fetched once, with -1 meaning not yet fetched, and summed. A byte outside 0x20..0x7E makes the
 * whole UTF-8 text be measured by the font instead. AllAdvances fills the cache and hands it out,
 * with the entries outside that range left zero.
 */
#include "listview/TextWidths.h"

#include <QString>
#include <cmath>

namespace hl {

CTextWidths::CTextWidths(const QFont& font) : m_metrics(font) {
    m_advances.fill(-1);
}

int CTextWidths::Width(std::string_view utf8) {
    qreal width = 0;
    for (const char c : utf8) {
        const auto code = static_cast<unsigned char>(c);
        // The partial sum is dropped and the whole string is laid out at once.
        if (code < 0x20 || code >= 0x7F) {
            const QString text =
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            return static_cast<int>(std::ceil(m_metrics.horizontalAdvance(text))) + 1;
        }
        qreal& advance = m_advances[code];
        if (advance < 0) {
            advance = m_metrics.horizontalAdvance(QChar(code));
        }
        width += advance;
    }
    // For example, advances 3.2 and 4.5 sum to 7.7, which rounds up to 8 and gives 9. An empty
    // text gives 1.
    return static_cast<int>(std::ceil(width)) + 1;
}

AsciiAdvances CTextWidths::AllAdvances() {
    AsciiAdvances all{};
    for (int code = 0x20; code < 0x7F; ++code) {
        qreal& advance = m_advances[static_cast<size_t>(code)];
        if (advance < 0) {
            advance = m_metrics.horizontalAdvance(QChar(code));
        }
        all[static_cast<size_t>(code)] = advance;
    }
    return all;
}

} // namespace hl
