/*
 * Turns a LoadError code into a fixed Japanese sentence, through one switch with a fallback after
 * it.
 */
#include "sdfgen/error.h"

namespace sdfgen {

// The result is a string literal, so it is never null, stays valid for the whole run and must not
// be freed.
const char* LoadErrorText(LoadError reason) {
    // Without a default label, compilers can warn when an enumerator has no case.
    switch (reason) {
    case LoadError::kNone: return "エラーはありません。";
    case LoadError::kCannotOpen: return "ファイルを開けません。";
    case LoadError::kNotRegularFile: return "通常のファイルではありません。";
    // ReadFileBytes also gives this code when fstat or fcntl fails, before any byte is read.
    case LoadError::kReadFailed: return "ファイルの読み込み中にエラーが起きました。";
    case LoadError::kNotBmp: return "BMPファイルではありません。";
    case LoadError::kUnsupportedBitCount: return "24ビットと32ビット以外のBMPには対応していません。";
    case LoadError::kCompressed: return "圧縮されたBMPには対応していません。";
    case LoadError::kHeaderSizeOutOfRange: return "BMPの情報ヘッダーの大きさが範囲外です。";
    case LoadError::kBadDimensions: return "画像の幅または高さが不正です。";
    case LoadError::kTooLarge: return "画像が大きすぎて32ビットのサイズに収まりません。";
    case LoadError::kPixelDataMisplaced: return "画素データの位置が不正です。";
    case LoadError::kPixelDataShort: return "画素データが途中で切れています。";
    case LoadError::kDamagedPng: return "PNGファイルが壊れているか、PNGファイルではありません。";
    case LoadError::kOverPixelLimit: return "画素数が上限を超えています。";
    case LoadError::kOutOfMemory: return "メモリが足りません。";
    case LoadError::kNoAlpha: return "アルファチャンネルがありません。";
    }
    // Reached by a value matching no case, such as a cast integer; without it the function would
    // end with no return value.
    return "不明なエラーです。";
}

}  // namespace sdfgen
