"""The one deadline of an analysis (ANALYZE_CRASH_TIMEOUT): every step whose work a
dump decides (the walk of its stacks, lldb's lookups) asks it how long is left, and the
analysis ends with AnalysisTimeout when nothing is."""
import time


class AnalysisTimeout(Exception):
    pass


class Deadline:
    def __init__(self, seconds):
        self.seconds = seconds
        self._end = time.monotonic() + seconds

    def remaining(self):
        """Seconds left; AnalysisTimeout when none are."""
        left = self._end - time.monotonic()
        if left <= 0:
            raise AnalysisTimeout()
        return left

    def check(self):
        self.remaining()
