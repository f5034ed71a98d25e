// SPDX-License-Identifier: GPL-3.0-or-later
// Patterns and whole words: the lines MatchLines lists and the file test's
// verdict against matching every line of the file alone. Input: a flag byte,
// the length of the search text, the search text as UTF-8 bytes, then the
// file's bytes (UTF-8, valid or not).
// A file that begins with a byte-order mark is compared as its decoded text.
// Flags: bit 0 case, bit 1 whole word, bit 2 the text is literal (compared
// through its escaped pattern, so only where both compare alike), bits 3-4
// both set put the file's bytes on the border of the first two chunks, the
// upper bits shift them across it.
#include "search/ContentMatcher.h"
#include "search/Pattern.h"
#include "search/TextDecoder.h"
#include "tests/fuzz/ScratchInput.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// A literal text as a pattern that matches exactly it.
QString Escaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 128 && !c.isLetterOrNumber())
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

/// Whether a literal text compares as its escaped pattern does: without
/// case the literal search folds ASCII only, the pattern all of Unicode, and
/// the two agree only where no letter of the text has a non-ASCII fold
/// partner (k: the Kelvin sign, s: the long s).
bool ComparesAlike(const QString& text, bool caseSensitive) {
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return false; // such a literal finds nothing as a whole word
    if (caseSensitive)
        return !text.contains(QChar(QChar::ReplacementCharacter));
    for (const QChar c : text) {
        if (c.unicode() >= 128 || c.toLower() == QLatin1Char('k') ||
            c.toLower() == QLatin1Char('s'))
            return false;
    }
    return true;
}

/// Whether s is valid UTF-8. Where a search starts decides whether PCRE2
/// tries an empty match right at a byte that is not: a line whose only match
/// is such an empty one may be listed by one way of searching and not by the
/// other, so those inputs are not compared.
bool ValidUtf8(std::string_view s) {
    const QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::MakeScratch("fuzz-pattern");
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
    const bool word = flags & 2;
    const bool literal = flags & 4;
    const bool onBorder = (flags & 0x18) == 0x18;
    const std::size_t shift = flags >> 5;
    if (text.isEmpty())
        return 0;

    const search::TTextOptions options{caseSensitive, !literal, word};
    if (search::CheckPattern(text, options))
        return 0; // refused before any search starts
    search::TTextOptions asPattern = options;
    asPattern.Regex = true;
    if (literal && (!word || !ComparesAlike(text, caseSensitive)))
        return 0; // a literal without whole words takes the fuzzed literal paths
    const QString patternText = literal ? Escaped(text) : text;
    if (search::CheckPattern(patternText, asPattern))
        std::abort(); // an escaped literal always compiles

    // Empty lines before the body put it on the border of the first chunks.
    std::string content;
    if (onBorder)
        content.assign(search::TContentMatcher::ChunkSize - std::min(shift, body.size()), '\n');
    content += body;
    fuzzinput::WriteScratch(content);

    // The file's text decoded in one piece: without its byte-order mark,
    // UTF-16 as UTF-8.
    std::size_t bom = 0;
    const search::TFileEncoding encoding = search::DetectEncoding(content, bom);
    search::TTextDecoder decoder(encoding, false);
    std::string text8(decoder.Decode(std::string_view(content).substr(bom), false));
    text8 += decoder.Finish();

    // Every line alone: the text up to an LF, the last one even without it.
    auto alone = search::TPatternMatcher(search::CompilePattern(patternText, asPattern));
    std::vector<std::int64_t> want;
    std::vector<std::string_view> lines; // as listed: without LF, nor a CR before it
    for (std::size_t at = 0; at < text8.size();) {
        std::size_t end = text8.find('\n', at);
        const bool lf = end != std::string::npos;
        if (!lf)
            end = text8.size();
        std::string_view line(text8.data() + at, end - at);
        search::TSpan m;
        switch (alone.Find(line, 0, true, true, m)) {
        case search::TFindResult::TooComplex:
            return 0;
        case search::TFindResult::Found:
            if (m.Begin == m.End && !ValidUtf8(line))
                return 0; // see ValidUtf8
            want.push_back(static_cast<std::int64_t>(lines.size()) + 1);
            break;
        case search::TFindResult::NotFound:
            break;
        }
        if (lf && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }

    search::TContentMatcher matcher(text, options);
    std::vector<std::int64_t> got;
    bool spansBad = false;
    bool unsure = false;
    const auto listed =
        matcher.MatchLines(fuzzinput::ScratchPath(), [&](const search::TMatchedLine& l) {
            got.push_back(l.Number);
            const std::size_t i = static_cast<std::size_t>(l.Number) - 1;
            const std::string_view expected = i < lines.size() ? lines[i] : std::string_view();
            spansBad |=
                l.Text != expected || l.First.Begin > l.First.End || l.First.End > l.Text.size();
            unsure |= l.First.Begin == l.First.End && !ValidUtf8(l.Text);
            return true;
        });
    if (listed.Outcome == search::TContentOutcome::TooComplex || unsure)
        return 0;
    if (got != want || spansBad) {
        std::fprintf(stderr, "MatchLines listed %zu lines, every line alone %zu%s\n", got.size(),
                     want.size(), spansBad ? "; a line's text or span is wrong" : "");
        std::abort();
    }
    const auto verdict = matcher.Search(fuzzinput::ScratchPath());
    if (verdict.Outcome == search::TContentOutcome::TooComplex)
        return 0;
    if (verdict.Found() != !want.empty()) {
        std::fprintf(stderr, "the file test says %d, the lines say %d\n", verdict.Found(),
                     !want.empty());
        std::abort();
    }
    return 0;
}
