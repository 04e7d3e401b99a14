#!/usr/bin/env python3
"""Reads a fit-out report's CSV and HTML as a spreadsheet and a browser would
take them apart, and prints what they hold as one JSON object, for the test
that made them to check:

  csv:        every row, each a list of cells (Python's csv module)
  cells:      the HTML table's body, each row a list of its cells' text
  summary:    the text of the page's summary paragraph
  problems:   whatever makes the page not plain, self-contained markup: a tag
              closed that was not open, one left open, a script, style from a
              file, an image, a link out, an attribute that runs something
"""
import csv
import html.parser
import io
import json
import sys

VOID = {"meta", "br", "col", "img", "link", "hr", "input", "wbr"}
FORBIDDEN_TAGS = {"script", "img", "link", "iframe", "object", "embed", "svg", "base", "form", "frame", "audio", "video", "source"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.problems, self.rows, self.summary = [], [], [], None
        self.in_body = False
        self.cell = None
        self.in_summary = False

    def handle_starttag(self, tag, attrs):
        if tag in FORBIDDEN_TAGS:
            self.problems.append("tag " + tag)
        for name, value in attrs:
            if name.startswith("on") or name in ("src", "href", "srcset", "action", "formaction"):
                self.problems.append("attribute %s=%r on %s" % (name, value, tag))
        if tag not in VOID:
            self.stack.append(tag)
        if tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.rows.append([])
        elif tag == "td" and self.in_body:
            self.cell = []
        elif tag == "p" and ("class", "summary") in attrs:
            self.in_summary, self.summary = True, ""
        elif tag == "br" and self.cell is not None:
            self.cell.append("\n")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.stack and self.stack[-1] == tag:
            self.stack.pop()

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.problems.append("</%s> closes %s" % (tag, self.stack[-1] if self.stack else "nothing"))
            return
        self.stack.pop()
        if tag == "td" and self.cell is not None:
            self.rows[-1].append("".join(self.cell))
            self.cell = None
        elif tag == "tbody":
            self.in_body = False
        elif tag == "p":
            self.in_summary = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        if self.in_summary:
            self.summary += data
        if self.stack and self.stack[-1] == "style" and ("url(" in data or "@import" in data):
            self.problems.append("style that fetches")


def main():
    csv_path, html_path = sys.argv[1], sys.argv[2]

    with open(csv_path, newline="", encoding="utf-8") as f:
        text = f.read()
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))

    with open(html_path, encoding="utf-8") as f:
        page_text = f.read()
    page = Page()
    page.feed(page_text)
    page.close()
    if page.stack:
        page.problems.append("left open: " + " ".join(page.stack))
    if not page_text.startswith("<!DOCTYPE html>"):
        page.problems.append("no doctype")

    json.dump({"csv": rows, "cells": page.rows, "summary": page.summary, "problems": page.problems}, sys.stdout)


main()
