/*
 * Maps each library status to one fixed Japanese sentence, which the job and batch code puts into
 * its outcomes as the reason. The texts hold no line break, because a batch prints each failed job
 * on a single line.
 */
#include "cli_errors.h"

using sdfgen::Status;

// Gives a string literal, so the caller need not copy or free it.
const char* StatusLine(Status status) {
    switch (status) {
    case Status::kOk: return "エラーはありません。";
    // The batch also gives this for a list file that fails to open or to be read, whatever the
    // cause.
    case Status::kCannotOpen: return "ファイルを開けません。";
    case Status::kNotRegularFile: return "通常のファイルではありません。";
    case Status::kReadFailed: return "ファイルの読み込み中にエラーが起きました。";
    case Status::kNotBmp: return "BMPファイルではありません。";
    case Status::kUnsupportedBitCount: return "24ビットと32ビット以外のBMPには対応していません。";
    case Status::kCompressed: return "圧縮されたBMPには対応していません。";
    case Status::kHeaderSizeOutOfRange: return "BMPの情報ヘッダーの大きさが範囲外です。";
    case Status::kBadDimensions: return "画像の幅または高さが不正です。";
    case Status::kTooLarge: return "画像が大きすぎて32ビットのサイズに収まりません。";
    case Status::kPixelDataMisplaced: return "画素データの位置が不正です。";
    case Status::kPixelDataShort: return "画素データが途中で切れています。";
    case Status::kDamagedPng: return "PNGファイルが壊れているか、PNGファイルではありません。";
    // A source file over the limit gets a longer text from cli_job.cpp instead, which names the
    // limit and --max-pixels.
    case Status::kOverPixelLimit: return "画素数が上限を超えています。";
    case Status::kNoAlpha: return "アルファチャンネルがありません。";
    case Status::kOutOfMemory: return "メモリが足りません。";
    case Status::kPermissionDenied: return "アクセスが拒否されました。";
    case Status::kReadOnlyFileSystem: return "読み取り専用のファイルシステムです。";
    case Status::kDiskFull: return "ディスクに空きがありません。";
    case Status::kQuotaExceeded: return "ディスクの使用量が割り当て (クォータ) を超えます。";
    case Status::kFileTooLarge: return "ファイルが大きすぎます (ファイルサイズの上限を超えます)。";
    case Status::kIsAFolder: return "フォルダーです。";
    case Status::kNoSuchFolder: return "フォルダーが見つかりません。";
    case Status::kNotAFolder: return "パスの途中にフォルダーでないものがあります。";
    case Status::kNameTooLong: return "パスか名前が長すぎます。";
    case Status::kTooManyLinks: return "シンボリックリンクが多すぎるか、循環しています。";
    case Status::kFileBusy: return "実行中のプログラムのファイルです。";
    case Status::kBadDescriptor: return "開いていないか、書き込み用に開いていないファイル記述子です。";
    case Status::kInterrupted: return "シグナルで中断されました。";
    case Status::kWriteFailed: return "書き込み中にエラーが起きました。";
    case Status::kInvalidArgument: return "引数が不正です。";
    }
    // Reached only by a value without a case above; with no default label, compilers can warn when
    // a new status lacks one.
    return "不明なエラーです。";
}
