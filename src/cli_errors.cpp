/*
 * Turns an errno value into one Japanese sentence through a single switch, in which codes that
 * mean the same to the user share a text.
 */
#include "cli_errors.h"

#include <cerrno>
#include <cstring>

std::string WriteErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "アクセスが拒否されました。";
    case ENOSPC: return "ディスクに空きがありません。";
    case EDQUOT: return "ディスクの使用量が割り当て (クォータ) を超えます。";
    case EFBIG: return "ファイルが大きすぎます (ファイルサイズの上限を超えます)。";
    case EROFS: return "読み取り専用のファイルシステムです。";
    case EISDIR: return "フォルダーです。";
    case ENOENT: return "フォルダーが見つかりません。";
    case ENOTDIR: return "パスの途中にフォルダーでないものがあります。";
    case ENAMETOOLONG: return "パスか名前が長すぎます。";
    case ELOOP: return "シンボリックリンクが多すぎるか、循環しています。";
    case EIO: return "入出力エラーが起きました。";
    case ETXTBSY: return "実行中のプログラムのファイルです。";
    case EBADF: return "開いていないか、書き込み用に開いていないファイル記述子です。";
    case EINTR: return "シグナルで中断されました。";
    // The number is included because strerror's wording can vary with the locale, while the code
    // identifies the error.
    default: return "書き込めませんでした (errno " + std::to_string(error) + ": " + std::strerror(error) + ")。";
    }
}
