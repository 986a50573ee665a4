#!/usr/bin/env python3
"""Verifies an installation's billing records from its request files alone.

    check_billing_records.py ROOT [INVOICE.xml ...]   (a "-" reads invoice paths from stdin)

For every issuer folder ROOT/VERIFACTU/<tax number>/, the request files
R<first>-<last>.XML are read in position order and every record is checked:
positions follow on from file to file; the issuer is the folder's and the
header's; the first record says PrimerRegistro S and every other one names the
previous record (issuer, number, date, Huella); each Huella is recomputed from
the record's values (SHA-256 of the agency's name=value string); the clock never
runs backwards; CuotaTotal and ImporteTotal agree with the breakdown, and each
CuotaRepercutida is its base times its TipoImpositivo to the cent, exact halves
rounded up (away from zero), as the agency checks it; no invoice
(issuer, number, date) has two records. Each invoice given whose LegalLiterals
hold a check address must have a record with the same tax number, number, date
and ImporteTotal. Prints one summary line; exits 1 on the first fault.
"""
import datetime
import glob
import hashlib
import os
import re
import sys
import urllib.parse
from decimal import ROUND_HALF_UP, Decimal
import xml.etree.ElementTree as ET

SF = "{https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd}"
LR = "{https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd}"
FE = "{http://www.facturae.es/Facturae/2014/v3.2.2/Facturae}"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def text(element, path):
    found = element.find(path)
    return None if found is None else (found.text or "")


def huella(values):
    joined = "&".join(f"{name}={value.strip()}" for name, value in values)
    return hashlib.sha256(joined.encode("utf-8")).hexdigest().upper()


def cents(amount):
    return round(float(amount) * 100)


def check_issuer(folder, records_seen):
    issuer = os.path.basename(folder)
    files = []
    for path in glob.glob(os.path.join(folder, "R*.XML")):
        match = re.fullmatch(r"R(\d{8})-(\d{8})\.XML", os.path.basename(path))
        if match:
            files.append((int(match.group(1)), int(match.group(2)), path))
    files.sort()
    previous = None
    position = 0
    for first, last, path in files:
        if first != position + 1:
            fail(f"{path}: starts at {first}, the record before is {position}")
        root = ET.parse(path).getroot()
        if text(root, f"{LR}Cabecera/{SF}ObligadoEmision/{SF}NIF") != issuer:
            fail(f"{path}: header names another issuer")
        altas = root.findall(f"{LR}RegistroFactura/{SF}RegistroAlta")
        if len(altas) != last - first + 1 or len(altas) > 1000:
            fail(f"{path}: {len(altas)} records for positions {first} to {last}")
        for alta in altas:
            position += 1
            number = text(alta, f"{SF}IDFactura/{SF}NumSerieFactura")
            date = text(alta, f"{SF}IDFactura/{SF}FechaExpedicionFactura")
            where = f"{path}: record {position} ({number} {date})"
            if text(alta, f"{SF}IDFactura/{SF}IDEmisorFactura") != issuer:
                fail(f"{where}: another issuer")
            key = (issuer, number, date)
            if key in records_seen:
                fail(f"{where}: the invoice has a second record")
            chain = alta.find(f"{SF}Encadenamiento")
            if previous is None:
                if text(chain, f"{SF}PrimerRegistro") != "S":
                    fail(f"{where}: the first record is not marked PrimerRegistro")
                previous_huella = ""
            else:
                before = chain.find(f"{SF}RegistroAnterior")
                if before is None:
                    fail(f"{where}: no RegistroAnterior")
                named = (text(before, f"{SF}IDEmisorFactura"), text(before, f"{SF}NumSerieFactura"),
                         text(before, f"{SF}FechaExpedicionFactura"), text(before, f"{SF}Huella"))
                if named != previous[:4]:
                    fail(f"{where}: RegistroAnterior {named} is not the record before {previous[:4]}")
                previous_huella = previous[3]
            generated = text(alta, f"{SF}FechaHoraHusoGenRegistro")
            moment = datetime.datetime.fromisoformat(generated)
            if previous is not None and moment < previous[4]:
                fail(f"{where}: generated before the record before it")
            tax, total = text(alta, f"{SF}CuotaTotal"), text(alta, f"{SF}ImporteTotal")
            details = alta.findall(f"{SF}Desglose/{SF}DetalleDesglose")
            bases = sum(cents(text(d, f"{SF}BaseImponibleOimporteNoSujeto")) for d in details)
            taxes = sum(cents(text(d, f"{SF}CuotaRepercutida") or "0") for d in details)
            if taxes != cents(tax) or bases + taxes != cents(total):
                fail(f"{where}: CuotaTotal {tax} / ImporteTotal {total} disagree with the breakdown")
            for detail in details:
                rate, quota = text(detail, f"{SF}TipoImpositivo"), text(detail, f"{SF}CuotaRepercutida")
                if rate is None or quota is None:
                    continue
                base = Decimal(text(detail, f"{SF}BaseImponibleOimporteNoSujeto"))
                expected = (base * Decimal(rate) / 100).quantize(Decimal("0.01"), ROUND_HALF_UP)
                if Decimal(quota) != expected:
                    fail(f"{where}: CuotaRepercutida {quota} is not {base} x {rate} % = {expected}")
            expected = huella([("IDEmisorFactura", issuer), ("NumSerieFactura", number),
                               ("FechaExpedicionFactura", date),
                               ("TipoFactura", text(alta, f"{SF}TipoFactura")),
                               ("CuotaTotal", tax), ("ImporteTotal", total),
                               ("Huella", previous_huella),
                               ("FechaHoraHusoGenRegistro", generated)])
            if text(alta, f"{SF}Huella") != expected:
                fail(f"{where}: Huella does not agree with the record's values")
            records_seen[key] = total
            previous = (issuer, number, date, expected, moment)
    return position


def check_invoice(path, records_seen):
    root = ET.parse(path).getroot()
    for reference in root.iter(f"LegalReference"):
        address = reference.text or ""
        if "/wlpl/TIKE-CONT/ValidarQR?" not in address:
            continue
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(address).query))
        key = (query.get("nif"), query.get("numserie"), query.get("fecha"))
        if key not in records_seen:
            fail(f"{path}: its check address names no record {key}")
        if records_seen[key] != query.get("importe"):
            fail(f"{path}: importe {query.get('importe')} is not the record's {records_seen[key]}")
        return 1
    return 0


def main():
    if len(sys.argv) < 2:
        fail("usage: check_billing_records.py ROOT [INVOICE.xml ...]")
    records_seen = {}
    chains = 0
    for folder in sorted(glob.glob(os.path.join(sys.argv[1], "VERIFACTU", "*"))):
        if os.path.isdir(folder):
            check_issuer(folder, records_seen)
            chains += 1
    invoices = []
    for argument in sys.argv[2:]:
        invoices.extend(line.strip() for line in sys.stdin if line.strip()) if argument == "-" \
            else invoices.append(argument)
    with_address = sum(check_invoice(path, records_seen) for path in invoices)
    print(f"billing records: {chains} chains, {len(records_seen)} records verified from the "
          f"request files; {with_address} of {len(invoices)} invoices carry a check address "
          f"that matches its record")


if __name__ == "__main__":
    main()
