// SPDX-License-Identifier: GPL-3.0-or-later
// A file's text as UTF-8, piece by piece.
#include "search/TextDecoder.h"

namespace search {

namespace {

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

void AssignUtf8(std::string& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace

std::string Utf8Of(const QString& Text) {
    const QByteArray utf8 = Text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

TFileEncoding DetectEncoding(std::string_view Head, std::size_t& BomLength) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(Head[i]); };
    BomLength = 0;
    if (Head.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        BomLength = 3;
        return TFileEncoding::Utf8;
    }
    if (Head.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        BomLength = 2;
        return TFileEncoding::Utf16LE;
    }
    if (Head.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        BomLength = 2;
        return TFileEncoding::Utf16BE;
    }
    return TFileEncoding::Utf8;
}

TTextDecoder::TTextDecoder(TFileEncoding Encoding, bool CheckUtf8) {
    // The byte-order mark is gone already; a second one is text.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    if (Encoding == TFileEncoding::Utf16LE)
        FDecoder.emplace(QStringConverter::Utf16LE, flags);
    else if (Encoding == TFileEncoding::Utf16BE)
        FDecoder.emplace(QStringConverter::Utf16BE, flags);
    else
        FCarried = CheckUtf8;
}

std::string_view TTextDecoder::Decode(std::string_view Piece, bool MoreFollows) {
    if (FCarried) {
        FCarry.append(Piece);
        const std::size_t held = MoreFollows ? UnfinishedUtf8(FCarry) : 0;
        AssignUtf8(FOut, DecodeUtf8Piece(std::string_view(FCarry).substr(0, FCarry.size() - held)));
        FCarry.erase(0, FCarry.size() - held);
        return FOut;
    }
    if (!FDecoder)
        return Piece;
    QString text = FPendingHigh;
    text += (*FDecoder)(QByteArrayView(Piece.data(), static_cast<qsizetype>(Piece.size())));
    // A pair cut by the border is encoded once both halves are there.
    FPendingHigh.clear();
    if (MoreFollows && !text.isEmpty() && text.back().isHighSurrogate()) {
        FPendingHigh = text.back();
        text.chop(1);
    }
    AssignUtf8(FOut, text);
    return FOut;
}

std::string_view TTextDecoder::Finish() {
    QString rest = FPendingHigh;
    FPendingHigh.clear();
    if (FDecoder)
        rest += QString(FDecoder->HeldBytes(), QChar(QChar::ReplacementCharacter));
    rest += DecodeUtf8Piece(FCarry);
    FCarry.clear();
    AssignUtf8(FOut, rest);
    return FOut;
}

} // namespace search
