/*
 * Joins fixed sentences with the `subject` and `detail` of an Outcome, chosen by one switch on its
 * failure. Nothing is printed here: the caller gets the line, the usage flag and the reason apart.
 * The mistakes that ParseCommandLine finds set the usage flag, while failures met later, in sizes,
 * images, files or memory, leave it false.
 */
#include "cli_messages.h"

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// new Failure that has no message yet.
Message MessageOf(const Outcome& outcome) {
    switch (outcome.failure) {
    case Failure::kNone:
    case Failure::kHelp:
    case Failure::kVersion: return {};
    case Failure::kUsage: return {"", true, ""};
    case Failure::kUnknownOption: return {outcome.subject + "は不明なオプションです。", true, ""};
    case Failure::kMissingValue: return {outcome.subject + "には値を指定してください。", true, ""};
    case Failure::kBadOptionValue:
        // `option` is dereferenced, so this failure must come with it set, as ParseValueOption
        // does. For "--threshold=300" the subject is "--threshold", the detail is "300", and
        // ExpectedValues ends the sentence with the range 0 to 255.
        return {outcome.subject + "の値" + outcome.detail + "は" + ExpectedValues(*outcome.option), true, ""};
    case Failure::kBadCutoff:
        return {outcome.subject + "の値" + outcome.detail + "は0より大きく1より小さい数ではありません。", true, ""};
    case Failure::kBadCells:
        return {outcome.subject + "の値" + outcome.detail + "は「幅x高さ」の形の1以上の整数2つではありません。", true, ""};
    case Failure::kConflictingOptions: return {"--thresholdと--alphaは同時に指定できません。", true, ""};
    case Failure::kSubpixelWithBinarizing:
        return {"--subpixelは--thresholdや--alphaと同時に指定できません (サブピクセルでは中間の階調をそのまま読みます)。", true,
                ""};
    case Failure::kFitWithoutSubpixel:
        return {"--fitは--subpixelと同時にだけ指定できます (サブピクセルの輪郭の当てはめ方です)。", true, ""};
    case Failure::kNotANumber: return {outcome.subject + "は数値に変換できません。", true, ""};
    case Failure::kBadSize: return {"ディスタンスサイズには1以上の値を指定してください。", false, ""};
    case Failure::kBadCoefficient: return {"距離係数には正の数を指定してください。", false, ""};
    case Failure::kCoefficientOutOfRange:
        return {"距離係数が範囲外です (大きすぎるか小さすぎて、レベルが有限の値になりません)。", false, ""};
    case Failure::kDepthNeedsPng:
        return {"--depth 16はPNGの出力先 (.png) にだけ指定できます (BMPは8ビットです)。", false, ""};
    case Failure::kLoadFailed: return {outcome.subject + "読み込み失敗しました。", false, outcome.detail};
    case Failure::kNoAlpha: return {outcome.subject + "にはアルファチャンネルがありません。", false, ""};
    case Failure::kTooLarge: return {"DistanceFieldの方を大きくすることはできません。", false, ""};
    case Failure::kCellsDoNotDivide:
        return {"セルの大きさ" + outcome.subject + "で元画像 (" + outcome.detail + ") を割り切れません。", false, ""};
    case Failure::kSizeNotDivisible:
        return {"ディスタンスサイズ" + outcome.subject + "はセルの数 (" + outcome.detail + ") で割り切れません。", false, ""};
    case Failure::kPaddedTooLarge: return {"パディングを加えたディスタンスサイズが大きすぎます。", false, ""};
    case Failure::kSaveFailed: return {outcome.subject + "書き込み失敗しました。", false, outcome.detail};
    case Failure::kOutOfMemory: return {"メモリが足りません。", false, ""};
    case Failure::kFieldFailed: return {"ディスタンスフィールドを作れませんでした。", false, outcome.detail};
    // Here `detail` is the complete line, not a part to be joined into a sentence.
    case Failure::kBatchLine: return {outcome.detail, false, ""};
    case Failure::kBatchStream: return {"バッチのジョブでは標準入力と標準出力 (-) を使えません。", false, ""};
    case Failure::kListUnreadable: return {outcome.subject + "を読み込めませんでした。", false, outcome.detail};
    // Both are signals to the batch rather than errors to show, so they give no text.
    case Failure::kLargeJob:
    case Failure::kStopped: return {};
    }
    // Reached by a value that matches no enumerator.
    return {};
}
