// SPDX-License-Identifier: GPL-3.0-or-later
// The content test: a file streamed in chunks and searched for one text.
#include "search/ContentMatcher.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>

namespace search {

namespace {

/// Turns A-Z into a-z in place and leaves every other byte alone. Written on
/// vectors of 16 signed bytes, as a byte loop is not vectorised at -O2 and
/// unsigned byte comparisons have no SSE2 instruction (bytes from 0x80 on are
/// negative here, so they are never taken for letters).
void FoldAscii(char* p, std::size_t n) {
    using V = signed char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + sizeof(V) <= n; i += sizeof(V)) {
        V v;
        std::memcpy(&v, p + i, sizeof(V));
        const V upper =
            (v > static_cast<signed char>('A' - 1)) & (v < static_cast<signed char>('Z' + 1));
        v += upper & static_cast<signed char>(0x20);
        std::memcpy(p + i, &v, sizeof(V));
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (static_cast<unsigned char>(c - 'A') < 26)
            p[i] = static_cast<char>(c + 0x20);
    }
}

bool Contains(const char* data, std::size_t len, const std::string& needle) {
    return len >= needle.size() && ::memmem(data, len, needle.data(), needle.size()) != nullptr;
}

/// Rewrites every line end (CR LF, LF or CR) as CR LF; PrevCR carries a CR at
/// the end of one piece over to the next.
void NormaliseLineEnds(std::string_view in, std::string& out, bool& PrevCR) {
    out.clear();
    out.reserve(in.size() + in.size() / 8);
    for (const char c : in) {
        if (c == '\r') {
            out += "\r\n";
            PrevCR = true;
        } else if (c == '\n') {
            if (!PrevCR)
                out += "\r\n";
            PrevCR = false;
        } else {
            out += c;
            PrevCR = false;
        }
    }
}

/// A decoder that tells how many bytes of an unfinished sequence it holds.
/// Decoding the whole file at once turns each of them into U+FFFD; a stream
/// has to do that itself once the file has ended.
class TStreamDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    qsizetype HeldBytes() const { return state.remainingChars; }
};

/// How many bytes at the end of a piece of UTF-8 begin a sequence the next
/// piece may finish (at most three). They are decoded with the next piece: Qt's
/// decoder, fed piece by piece, drops or merges characters around an invalid
/// sequence cut by the border, where decoding the whole file would not.
std::size_t UnfinishedUtf8(std::string_view s) {
    for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[s.size() - k]);
        if ((c & 0xC0) == 0x80)
            continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > k ? k : 0;
    }
    return 0;
}

/// UTF-8 decoded on its own, as a whole file is: every byte of an invalid or
/// unfinished sequence is one U+FFFD.
QString DecodeUtf8Piece(std::string_view bytes) {
    QStringDecoder d(QStringConverter::Utf8,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return d(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace

namespace {
std::string Utf8Of(const QString& Text) {
    const QByteArray utf8 = Text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
} // namespace

TContentMatcher::TContentMatcher(const QString& Text, bool CaseSensitive)
    : FText(Text), FCaseSensitive(CaseSensitive), Needle(Utf8Of(Text)),
      Finder(Needle, !CaseSensitive) {
    Fold = !CaseSensitive;
    if (Fold)
        FoldAscii(Needle.data(), Needle.size());
    LineBreaks = Needle.find_first_of("\r\n") != std::string::npos;
    DecodeUtf8 = CaseSensitive && Text.contains(QChar(QChar::ReplacementCharacter));

    const std::size_t page = platform::PageSize();
    const std::size_t tail = Needle.empty() ? 0 : Needle.size() - 1;
    Headroom = (tail + page - 1) / page * page;
    Buffer = platform::AllocatePageAligned(Headroom + ChunkSize);
}

TContentMatcher::~TContentMatcher() = default;

TContentResult TContentMatcher::Search(const std::string& Path,
                                       const std::function<bool()>& KeepGoing) {
    return SearchAt(AT_FDCWD, Path, KeepGoing);
}

TContentResult TContentMatcher::SearchAt(int DirFd, const std::string& Name,
                                         const std::function<bool()>& KeepGoing, bool KnownRegular,
                                         platform::TEntryState* State) {
    using O = TContentOutcome;
    if (Needle.empty())
        return {O::NotFound};

    // Only regular files are opened: opening a FIFO can block and opening a
    // device can have effects of its own.
    if (!KnownRegular) {
        int error = 0;
        if (!platform::IsRegularFileAt(DirFd, Name, error))
            return error != 0 ? TContentResult{O::Failed, error} : TContentResult{O::NotRegular};
    }

    const int fd = platform::OpenForReadingAt(DirFd, Name);
    if (fd < 0)
        return {O::Failed, errno};
    const platform::TFdCloser closer(fd);
    // The entry may have been replaced since it was seen.
    platform::TEntryState opened;
    if (!platform::GetOpenFileState(fd, opened))
        return {O::Failed, errno};
    if (State)
        *State = opened;
    if (!opened.IsRegular)
        return {O::NotRegular};

    File f;
    f.Fd = fd;
    f.Size = opened.Size;
    char* const chunk = Buffer.get() + Headroom;
    const std::ptrdiff_t got = f.Read(chunk, ChunkSize);
    if (got < 0)
        return {O::Failed, f.Error};

    const auto* b = reinterpret_cast<const unsigned char*>(chunk);
    Encoding enc = Encoding::Utf8;
    std::size_t skip = 0;
    if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        skip = 3;
    } else if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = Encoding::Utf16LE;
        skip = 2;
    } else if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = Encoding::Utf16BE;
        skip = 2;
    }

    // A needle without CR, LF and U+FFFD cannot tell the file's bytes from the
    // decoded text with its CR LF line ends, so UTF-8 files are searched as
    // they are.
    if (enc == Encoding::Utf8 && !DecodeUtf8 && !LineBreaks)
        return SearchRaw(f, static_cast<std::size_t>(got), skip, KeepGoing);
    return SearchDecoded(f, static_cast<std::size_t>(got), skip, enc, KeepGoing);
}

TContentResult TContentMatcher::SearchRaw(File& f, std::size_t got, std::size_t skip,
                                          const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;
    std::size_t keep = 0; // bytes of the previous chunk's end, just before chunk
    for (;;) {
        char* const fresh = chunk + skip;
        char* const end = chunk + got;
        char* const begin = keep > 0 ? chunk - keep : fresh;
        const auto len = static_cast<std::size_t>(end - begin);
        if (Finder.Contains(begin, len))
            return {O::Found};
        if (got < ChunkSize)
            return {O::NotFound};

        keep = std::min(n - 1, len);
        std::memmove(chunk - keep, end - keep, keep);
        skip = 0;
        if (KeepGoing && !KeepGoing())
            return {O::Stopped};
        const std::ptrdiff_t r = f.Read(chunk, ChunkSize);
        if (r < 0)
            return {O::Failed, f.Error};
        if (r == 0)
            return {O::NotFound};
        got = static_cast<std::size_t>(r);
    }
}

TContentResult TContentMatcher::SearchDecoded(File& f, std::size_t got, std::size_t skip,
                                              Encoding enc,
                                              const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;

    // The byte-order mark is gone already; a second one is text.
    std::optional<TStreamDecoder> decoder;
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    if (enc == Encoding::Utf16LE)
        decoder.emplace(QStringConverter::Utf16LE, flags);
    else if (enc == Encoding::Utf16BE)
        decoder.emplace(QStringConverter::Utf16BE, flags);
    // UTF-8 is decoded piece by piece, the unfinished end of each carried on.
    const bool carried = enc == Encoding::Utf8 && DecodeUtf8;
    std::string carry;

    QString pendingHigh;
    std::string window; // the tail of the text so far, then the new text
    std::string decoded;
    std::string normalised;
    bool prevCR = false;
    bool anyText = false;
    char lastChar = 0;
    for (;;) {
        std::string_view piece(chunk + skip, got - skip);
        if (carried) {
            carry.append(piece);
            const std::size_t held = got == ChunkSize ? UnfinishedUtf8(carry) : 0;
            const QByteArray text =
                DecodeUtf8Piece(std::string_view(carry).substr(0, carry.size() - held)).toUtf8();
            decoded.assign(text.constData(), static_cast<std::size_t>(text.size()));
            carry.erase(0, carry.size() - held);
            piece = decoded;
        } else if (decoder) {
            QString text = pendingHigh;
            text += (*decoder)(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            // A pair cut by the border is encoded once both halves are there.
            pendingHigh.clear();
            if (got == ChunkSize && !text.isEmpty() && text.back().isHighSurrogate()) {
                pendingHigh = text.back();
                text.chop(1);
            }
            const QByteArray utf8 = text.toUtf8();
            decoded.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            piece = decoded;
        }
        if (!piece.empty()) {
            anyText = true;
            lastChar = piece.back();
        }
        if (LineBreaks) {
            NormaliseLineEnds(piece, normalised, prevCR);
            piece = normalised;
        }
        const std::size_t old = window.size();
        window.append(piece);
        if (Fold)
            FoldAscii(window.data() + old, window.size() - old);
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
        window.erase(0, window.size() - std::min(n - 1, window.size()));

        if (got < ChunkSize)
            break;
        if (KeepGoing && !KeepGoing())
            return {O::Stopped};
        const std::ptrdiff_t r = f.Read(chunk, ChunkSize);
        if (r < 0)
            return {O::Failed, f.Error};
        if (r == 0)
            break;
        got = static_cast<std::size_t>(r);
        skip = 0;
    }

    QString rest = pendingHigh;
    if (decoder)
        rest += QString(decoder->HeldBytes(), QChar(QChar::ReplacementCharacter));
    rest += DecodeUtf8Piece(carry);
    if (!rest.isEmpty()) {
        const QByteArray utf8 = rest.toUtf8();
        window.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        anyText = true;
        lastChar = window.back();
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    // The last line ends in CR LF too, whether or not the file ends with a
    // line end.
    if (LineBreaks && anyText && lastChar != '\r' && lastChar != '\n') {
        window += "\r\n";
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    return {O::NotFound};
}

} // namespace search
