#pragma once
// The program is working: the wait cursor over all its windows while a
// guard lives, for work on the window's thread that may take longer than a
// few hundred milliseconds (opening a big file, a long listing, a copy).
// Guards nest; each gives back the cursor it found, also when the work
// throws. Declare it inside the handler's guard, so that the cursor is back
// before an error message shows.
namespace platform {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool set_ = false;
};

}  // namespace platform
