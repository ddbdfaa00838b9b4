#pragma once
// The telephone-number grab: a number taken from the screen, edited and
// looked up (overlay entry 45) for its city and toll class.
// "@TOLLREPORTER"; everything it covered is put back.
void tollReporter();
