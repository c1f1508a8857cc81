#pragma once

// What one rich message box shows and how: the parameters every front end's MsgBoxEx takes. The removal core
// fills it, the window shows it, unweave-cli prints it and the tests record it. The defaults are the settings
// every question of a removal shares (above other windows, 12 points, buttons 1300 x 380 twips, no requested
// width), so a caller names only what makes its box different.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace unweave {

// Texts are Windows-1252 bytes; lengths marked twips are 1/1440 inch. Every member has a default, so a designated
// initializer names only the members it sets.
struct TMsgBoxExParams {
  std::string sPrompt = {}; // a complete RTF document ("{\rtf1" at the start) or a fragment, see WrapPromptDocument
  std::string sTitle = {};  // empty: the program's title
  int16_t iIcon = 0;        // 1 critical, 2 question, 3 exclamation, 4 information; other: none
  int16_t iButtons = 1;     // 1 to 4
  bool bOnTop = true;       // keep the box above all other windows
  int32_t lFontSize = 12;   // points of a fragment prompt
  std::string sButtonText1 = {}; // captions in order, "&" marks the access letter; those not shown stay empty
  std::string sButtonText2 = {};
  std::string sButtonText3 = {};
  std::string sButtonText4 = {};
  int32_t DefaultButton_MinusOne = 0; // 0-based index of the button that has the focus
  bool bBeep = false;                 // play the icon's sound
  int32_t lngButtonWidth = 1300;      // twips, every button
  int32_t lngButtonHeight = 380;      // twips, every button
  int32_t lRTBWidth = 0;              // pixels; the text area's width when no width is requested
  int32_t lRequestedWidth = -1;       // twips; the text wraps at this width less 200 twips; 0 or less: none

  // The captions of the buttons the box shows: the first iButtons, at least one and at most four.
  std::vector<std::string> ShownButtonTexts() const {
    const std::string all[] = {sButtonText1, sButtonText2, sButtonText3, sButtonText4};
    return {all, all + std::clamp<int>(iButtons, 1, 4)};
  }
};

} // namespace unweave
