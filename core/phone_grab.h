#pragma once
// The telephone-number grab: a number taken from the screen, edited and
// looked up for its city and toll class.
void tollReporter();
