#!/usr/bin/python3
# Makes dropped_content.xlsx: one sheet with two numbers and a data validation, a feature the
# program reads past (and so loses when it saves over the file).
import os
from openpyxl import Workbook
from openpyxl.worksheet.datavalidation import DataValidation

wb = Workbook()
ws = wb.active
ws.title = "Data"
ws["A1"] = 1
ws["A2"] = 2
dv = DataValidation(type="whole", operator="between", formula1="0", formula2="10")
ws.add_data_validation(dv)
dv.add("A1:A2")
wb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dropped_content.xlsx"))
