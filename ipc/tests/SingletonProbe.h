#pragma once

// Counts how many objects the singleton made; one per process is right.
struct ProbeObject {
  ProbeObject();
  static int made;
};

// Asks for the singleton from inside another shared object than the test program.
ProbeObject* ProbeFromLibrary();
