// SPDX-License-Identifier: GPL-3.0-or-later
// A file's text as UTF-8, piece by piece, the way the content search reads
// it: UTF-16 decoded, UTF-8 as it is or with every invalid sequence decoded
// to U+FFFD, exactly as decoding the whole file at once would.
#pragma once

#include <QStringDecoder>
#include <optional>
#include <string>
#include <string_view>

namespace search {

/// A text as the UTF-8 bytes the content search compares.
std::string Utf8Of(const QString& Text);

/// The encodings a file's byte-order mark selects (none selects UTF-8).
enum class TFileEncoding { Utf8, Utf16LE, Utf16BE };

/// The encoding of a file that begins with Head, and the length of its
/// byte-order mark.
TFileEncoding DetectEncoding(std::string_view Head, std::size_t& BomLength);

class TTextDecoder {
public:
    /// CheckUtf8 decodes UTF-8 too, so that invalid bytes read as U+FFFD;
    /// otherwise UTF-8 passes as it is.
    TTextDecoder(TFileEncoding Encoding, bool CheckUtf8);

    /// Whether Decode hands the file's own bytes back.
    bool PassesThrough() const { return !FCarried && !FDecoder; }

    /// The UTF-8 text of the next piece of the file, after the byte-order
    /// mark; MoreFollows is false for the file's last piece. Characters cut by
    /// the border wait for the next piece. The view lives until the next call.
    std::string_view Decode(std::string_view Piece, bool MoreFollows);
    /// What is still held once the file has ended, as UTF-8.
    std::string_view Finish();

private:
    class TStreamDecoder : public QStringDecoder {
    public:
        using QStringDecoder::QStringDecoder;
        qsizetype HeldBytes() const { return state.remainingChars; }
    };
    std::optional<TStreamDecoder> FDecoder;
    bool FCarried = false;
    std::string FCarry;
    QString FPendingHigh;
    std::string FOut;
};

} // namespace search
