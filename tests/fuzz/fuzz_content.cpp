// SPDX-License-Identifier: GPL-3.0-or-later
// The content test's decoding against a plain reference that reads the whole
// file at once. Input: a flag byte, the length of the search text, the search
// text as UTF-8 bytes (invalid bytes become U+FFFD), then the file's bytes.
// The flags choose case, a byte-order mark and a filler that puts the file's
// bytes on the border of the first two chunks.
#include "search/ContentMatcher.h"
#include "tests/fuzz/ScratchInput.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string ToStd(const QByteArray& b) {
    return std::string(b.constData(), std::size_t(b.size()));
}

void FoldAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

/// Every line end as CR LF, the last line's included.
std::string CrLfLines(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t end = std::min(s.find_first_of("\r\n", i), s.size());
        out.append(s.substr(i, end - i));
        if (end == s.size())
            break;
        out += "\r\n";
        i = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (!s.empty() && s.back() != '\r' && s.back() != '\n')
        out += "\r\n";
    return out;
}

/// Whether the whole file, decoded at once, holds the text.
bool Reference(const std::string& bytes, const QString& text, bool caseSensitive) {
    const QByteArray utf8Needle = text.toUtf8();
    std::string needle = ToStd(utf8Needle);
    if (needle.empty())
        return false;
    std::string_view rest(bytes);
    std::string decoded;
    auto decodeWith = [&](QStringConverter::Encoding enc, std::size_t bom) {
        // Stateless: bytes of a sequence the file ends in are U+FFFD each.
        QStringDecoder d(enc, QStringConverter::Flag::Stateless |
                                  QStringConverter::Flag::ConvertInitialBom);
        decoded = ToStd(
            QString(d(QByteArrayView(rest.data() + bom, qsizetype(rest.size() - bom)))).toUtf8());
    };
    // A stray last byte of UTF-16 is one U+FFFD. (Qt's own decoding of a
    // whole text drops it when it is the only byte.)
    auto decodeUtf16 = [&](QStringConverter::Encoding enc) {
        const bool odd = rest.size() % 2 != 0;
        rest.remove_suffix(odd ? 1 : 0);
        decodeWith(enc, 2);
        if (odd)
            decoded += "\xEF\xBF\xBD";
    };
    if (rest.substr(0, 2) == "\xFF\xFE")
        decodeUtf16(QStringConverter::Utf16LE);
    else if (rest.substr(0, 2) == "\xFE\xFF")
        decodeUtf16(QStringConverter::Utf16BE);
    else {
        const std::size_t bom = rest.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        // With case the text is compared as decoded text; without, as bytes.
        if (caseSensitive)
            decodeWith(QStringConverter::Utf8, bom);
        else
            decoded.assign(rest.substr(bom));
    }
    std::string hay = CrLfLines(decoded);
    if (!caseSensitive) {
        FoldAscii(hay);
        FoldAscii(needle);
    }
    return hay.find(needle) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::MakeScratch("fuzz-content");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<fuzzinput::TInput> input = fuzzinput::Split(data, size);
    if (!input)
        return 0;
    const std::uint8_t flags = input->Flags;
    const QString& text = input->Text;
    const std::string_view body = input->Body;
    const bool caseSensitive = flags & 1;
    const int bom = (flags >> 1) & 3; // none, UTF-8, UTF-16 LE, UTF-16 BE
    // One input in four goes on the border: those cost a chunk each.
    const bool onBorder = (flags & 0x18) == 0x18;
    const std::size_t shift = flags >> 5; // bytes of the body before the border

    std::string content;
    const char* const boms[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    content += boms[bom];
    if (onBorder) {
        const std::size_t fill =
            search::TContentMatcher::ChunkSize - content.size() - std::min(shift, body.size());
        static const std::string fillers[] = {
            std::string(search::TContentMatcher::ChunkSize, 'x'), [] {
                std::string f;
                for (std::size_t i = 0; i < search::TContentMatcher::ChunkSize / 2; ++i)
                    f.append("x\0", 2);
                return f;
            }()};
        if (bom < 2)
            content.append(fillers[0], 0, fill);
        else
            content.append(fillers[1], bom == 2 ? 0 : 1, fill);
    }
    content += body;

    fuzzinput::WriteScratch(content);

    search::TContentMatcher matcher(text, caseSensitive);
    const search::TContentResult got = matcher.Search(fuzzinput::ScratchPath());
    if (got.Outcome != search::TContentOutcome::Found &&
        got.Outcome != search::TContentOutcome::NotFound)
        std::abort();
    const bool want = Reference(content, text, caseSensitive);
    if (got.Found() != want) {
        std::fprintf(stderr, "content test says %d, the whole file says %d\n", got.Found(), want);
        std::abort();
    }
    return 0;
}
