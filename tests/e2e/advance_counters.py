#!/usr/bin/env python3
"""Advances the owners' invoice counters past a month's invoices, as the
suite does once a month is done: reads an installation's tables as
`kavdata dump --show-owner` prints them and a run report (TORVANE1.LOG), and
prints the tables with every owner's LastInvoiceNumber at least the highest
number the report's INVOICE lines gave that owner's tax number."""
import json
import sys


def main():
    tables_path, report_path = sys.argv[1], sys.argv[2]
    with open(tables_path, encoding="utf-8") as f:
        description = json.load(f)
    highest = {}
    with open(report_path, encoding="latin-1") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if fields[0] != "INVOICE":
                continue
            tax_number, number = fields[2], int(fields[4])
            highest[tax_number] = max(highest.get(tax_number, 0), number)
    for owner in description["tables"]["PropietV"]:
        issued = highest.get(owner["OwnerTaxNumber"])
        if issued is not None and issued > int(owner["LastInvoiceNumber"]):
            owner["LastInvoiceNumber"] = "%08d" % issued
    json.dump(description, sys.stdout, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
