/*
 * Loads both arrows' pictures once and shares them with the buttons by reference, so putting them
 * back later needs no file access. Attach must come before ShowLeft or ShowRight has an effect.
 */
#include "screens/arrow_pair.h"

#include "gfx/image_decode.h"
#include "storage/stream.h"
#include "ui/button.h"

namespace qel {
namespace {

void Show(Button* button, const RefPtr<Bitmap>& normal, const RefPtr<Bitmap>& pressed,
          const RefPtr<Bitmap>& alpha) {
  // Before Attach, or when a null button was attached, there is nothing to fill.
  if (!button) return;
  button->normal = MaskedImage{normal, alpha};
  button->pressed = MaskedImage{pressed, alpha};
}

}  // namespace

ArrowPair::ArrowPair(FileSystem* file_system) {
  leftNormal = LoadImageFile(file_system, u"Menu/big_left.bmp", kLoadDithered);
  leftPressed = LoadImageFile(file_system, u"Menu/big_left_p.bmp", kLoadDithered);
  // Both pointers then name the same bitmap, so pressing changes nothing visible. If the normal
  // picture is missing too, both stay null.
  if (!leftPressed) leftPressed = leftNormal;
  leftAlpha = LoadImageFile(file_system, u"Menu/big_left_a.bmp", kLoad8Bit);
  rightNormal = LoadImageFile(file_system, u"Menu/big_right.bmp", kLoadDithered);
  rightPressed = LoadImageFile(file_system, u"Menu/big_right_p.bmp", kLoadDithered);
  if (!rightPressed) rightPressed = rightNormal;
  rightAlpha = LoadImageFile(file_system, u"Menu/big_right_a.bmp", kLoad8Bit);
}

ArrowPair::~ArrowPair() = default;

void ArrowPair::Attach(Button* left, Button* right) {
  leftButton = left;
  rightButton = right;
  ShowLeft();
  ShowRight();
}

void ArrowPair::ShowLeft() { Show(leftButton, leftNormal, leftPressed, leftAlpha); }

void ArrowPair::ShowRight() { Show(rightButton, rightNormal, rightPressed, rightAlpha); }

}  // namespace qel
