// The images of the pack carousel's left and right arrows, put into the
// carousel's two arrow buttons. Each arrow has a normal and a pressed picture
// and an 8-bit mask that gives both their shape and soft edges; the arrows
// are never drawn selected.
#pragma once

#include "base/ref_object.h"
#include "gfx/bitmap.h"

namespace qel {

class FileSystem;
struct Button;

class ArrowPair {
 public:
  // Reads the six images from the file system, left before right: the
  // pictures in mode 3, the masks in mode 1. A pressed picture that cannot be
  // read is the normal one; any other missing image stays none.
  explicit ArrowPair(FileSystem* file_system);
  ~ArrowPair();
  ArrowPair(const ArrowPair&) = delete;
  ArrowPair& operator=(const ArrowPair&) = delete;

  // Remembers both buttons and puts the images into them (ShowLeft, ShowRight).
  void Attach(Button* left, Button* right);
  // The normal and pressed images, each with the arrow's mask, back into the
  // button; the selected state gets none.
  void ShowLeft();
  void ShowRight();

  Button* leftButton = nullptr;   // plain: the carousel owns both buttons
  Button* rightButton = nullptr;
  RefPtr<Bitmap> leftNormal;      // counted
  RefPtr<Bitmap> leftPressed;
  RefPtr<Bitmap> rightNormal;
  RefPtr<Bitmap> rightPressed;
  RefPtr<Bitmap> leftAlpha;       // counted, 8-bit
  RefPtr<Bitmap> rightAlpha;
};

}  // namespace qel
