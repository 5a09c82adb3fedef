"""python -m sdfgen: the command-line tool, the same executable the library's build makes."""

import os
import sys


def main():
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sdfgen-tool")
    # The tool replaces this process, so that its pause, signals and exit status are its own.
    os.execv(tool, ["sdfgen"] + sys.argv[1:])


if __name__ == "__main__":
    main()
