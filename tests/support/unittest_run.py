"""How the Python test files run under ctest: each file is its own program, given the program
under test and its helpers, then the test methods to run (ctest runs one method a test)."""
import sys
import unittest

SKIPPED = 77  # the status ctest's SKIP_RETURN_CODE reads


def skip_when(reason):
    """Ends the process as skipped when `reason` (a missing prerequisite) is set."""
    if reason:
        print("SKIPPED:", reason)
        sys.exit(SKIPPED)


def run_tests(methods):
    """Runs the methods named (`Class.method`; all of the main module's when none) and gives the
    exit status: 0 when they passed, SKIPPED when every one was skipped, 1 otherwise."""
    result = unittest.main(argv=sys.argv[:1] + list(methods), verbosity=2, exit=False).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        return SKIPPED
    return 0 if result.wasSuccessful() else 1
