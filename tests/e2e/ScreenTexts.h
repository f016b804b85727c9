#pragma once

#include <string>
#include <vector>

#include "e2e/ScreenCapture.h"

// The converter's own texts as the terminal shows them, and the places where
// they stand: rows and columns counted from 1.
namespace ScreenTexts {

inline const std::string titleFrame(63, '=');
inline const std::string titleText = "|      Конвертер ISO-файла из Bosh CC-300 в Siemens-850       |";
inline const std::string titleBlank = "|" + std::string(61, ' ') + "|";
inline const std::string fileNamePrompt = "                Введи Имя ввод-файла (*.*) > ";
inline const std::string subprogramPrompt = "                Будет подпрограммой ? (Y/N) > ";
inline const std::string finalMessage = "  Файл транслирован в -> ";
inline const std::string missingFile = " Файл не найден...";
inline const std::string unknownError = " Unknown error...";
inline const std::string exitHint = " Нажми CTRL-BREAK для выхода. ";

constexpr int titleColumn = 5;
constexpr int promptColumn = 5;
constexpr int fileNameRow = 10;
constexpr int fileNameColumn = 50;  // where the typed name starts
constexpr int subprogramRow = 11;
constexpr int subprogramColumn = 51;
constexpr int messageRow = 15;
constexpr int messageColumn = 20;
constexpr int exitHintRow = 16;
constexpr int exitHintColumn = 30;
constexpr int finalRow = 12;
constexpr int finalColumn = 21;
constexpr int progressRow = 15;
constexpr int progressBarColumn = 25;

inline bool showsTitleBox(const ScreenCapture& screen) {
    return screen.shows(5, titleColumn, titleFrame) && screen.shows(6, titleColumn, titleText) &&
           screen.shows(7, titleColumn, titleBlank) && screen.shows(8, titleColumn, titleFrame);
}

// The dialogue waits for the file name: title box, prompt, cursor after it.
inline bool awaitsFileName(const ScreenCapture& screen) {
    return showsTitleBox(screen) && screen.shows(fileNameRow, promptColumn, fileNamePrompt) &&
           screen.cursorRow() == fileNameRow && screen.cursorColumn() == fileNameColumn;
}

inline bool awaitsSubprogramAnswer(const ScreenCapture& screen) {
    return screen.shows(subprogramRow, promptColumn, subprogramPrompt) && screen.cursorRow() == subprogramRow &&
           screen.cursorColumn() == subprogramColumn;
}

// The progress line has been drawn: its bar of shade characters.
inline bool showsProgress(const ScreenCapture& screen) {
    const std::string firstCell = screen.textAt(progressRow, progressBarColumn, 1);
    return firstCell == "░" || firstCell == "▓";
}

inline bool showsFinalMessage(const ScreenCapture& screen, const std::string& outputName) {
    return screen.shows(finalRow, finalColumn, finalMessage + outputName + " !!!");
}

// A text that stands on a row from a column on.
struct RowText {
    int row;
    int column;
    std::string text;
};

// The 25 rows of a screen that shows these texts and blanks everywhere else.
inline std::vector<std::string> screenOf(const std::vector<RowText>& texts) {
    std::vector<std::string> rows(ScreenCapture::rows, std::string(ScreenCapture::columns, ' '));
    for (const auto& [row, column, text] : texts)
        rows[static_cast<std::size_t>(row - 1)] =
            ScreenCapture::padded(std::string(static_cast<std::size_t>(column - 1), ' ') + text);
    return rows;
}

inline bool showsExactly(const ScreenCapture& screen, const std::vector<RowText>& texts) {
    const auto rows = screenOf(texts);
    for (int row = 1; row <= ScreenCapture::rows; ++row)
        if (screen.row(row) != rows[static_cast<std::size_t>(row - 1)]) return false;
    return true;
}

inline std::vector<RowText> titleBox() {
    return {{5, titleColumn, titleFrame},
            {6, titleColumn, titleText},
            {7, titleColumn, titleBlank},
            {8, titleColumn, titleFrame}};
}

}  // namespace ScreenTexts
